#pragma once
// Starts the capture device with the handshake, then drains its frames into the
// controller and onto the panel, one timer tick at a time.

#include "lcd/lcd_controller.h"
#include "link/bus_frame.h"
#include "link/capture_window.h"
#include "link/frame_listener.h"
#include "link/serial_port.h"
#include "render/panel_renderer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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
    // Listeners are told of every capture start and every frame, in the order they were added.
    void AddFrameListener(IFrameListener& listener) { m_listeners.push_back(&listener); }

private:
    void AwaitAcknowledgement();
    bool WholeFrameWaits();
    bool ProcessFrame();

    bool m_handshakeDone = false;
    // A frame whose read came back short keeps its bytes here until the rest arrives, so the
    // stream never loses its step and no partial frame is ever executed.
    std::array<std::uint8_t, CBusFrameDecoder::kMaxFrameSize> m_frame{};
    std::size_t m_filled = 0;
    std::vector<IFrameListener*> m_listeners;
    CSerialPort& m_port;
    CLcdController& m_controller;
    CPanelRenderer& m_renderer;
    ICaptureWindow& m_window;
};
