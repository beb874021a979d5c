#pragma once
// Starts the capture device with the handshake, then drains its frames into the
// controller and onto the panel, one timer tick at a time.

#include "lcd/lcd_controller.h"
#include "link/capture_window.h"
#include "link/serial_port.h"
#include "render/panel_renderer.h"

class CCapturePoller {
public:
    static constexpr int kTimerId = 102;
    static constexpr int kTimerPeriodMs = 10;
    static constexpr std::uint8_t kStartByte = 0xF5;
    static constexpr std::uint8_t kAcknowledgeByte = 0x5F;

    CCapturePoller(CSerialPort& port, CLcdController& controller, CPanelRenderer& renderer, ICaptureWindow& window)
        : m_port(port), m_controller(controller), m_renderer(renderer), m_window(window) {}

    void Begin();
    void Tick();
    void Stop();
    bool IsHandshakeDone() const { return m_handshakeDone; }

private:
    void ProcessFrame();

    bool m_handshakeDone = false;
    CSerialPort& m_port;
    CLcdController& m_controller;
    CPanelRenderer& m_renderer;
    ICaptureWindow& m_window;
};
