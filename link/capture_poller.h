#pragma once
// Starts the capture device with the handshake, then drains its frames into the
// controller and onto the panel, one timer tick at a time.

#include "bus/interface_width.h"
#include "lcd/lcd_controller.h"
#include "link/bus_frame.h"
#include "link/capture_window.h"
#include "link/frame_listener.h"
#include "link/serial_port.h"
#include "render/panel_renderer.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CCapturePoller {
public:
    static constexpr int kTimerId = 102;
    static constexpr int kTimerPeriodMs = 10;
    static constexpr std::uint8_t kStartByte = 0xF5;
    static constexpr std::uint8_t kAcknowledgeByte = 0x5F;
    // A tick drains whole frames for about this long, then lets the window repaint and answer
    // input; the next tick carries on where it stopped.
    static constexpr std::chrono::milliseconds kTickBudget{10};
    // The clock is read once per this many frames.
    static constexpr std::size_t kFramesPerClockCheck = 16;
    // Bytes taken from the port in one read at most.
    static constexpr std::size_t kReadChunk = 4096;

    CCapturePoller(CSerialPort& port, CLcdController& controller, CPanelRenderer& renderer, ICaptureWindow& window)
        : m_port(port), m_controller(controller), m_renderer(renderer), m_window(window),
          m_width(controller.IsEightBitInterface()) {}

    void Begin();
    void Tick();
    void Stop();
    bool IsHandshakeDone() const { return m_handshakeDone; }
    // Since when the last start byte has waited for the device's answer (the acknowledgement, or
    // after a repeated start any byte); nothing once it came, or when no start waits.
    std::optional<std::chrono::steady_clock::time_point> AnswerAwaitedSince() const { return m_answerAwaitedSince; }
    // Listeners are told of every capture start and every frame, in the order they were added.
    void AddFrameListener(IFrameListener& listener) { m_listeners.push_back(&listener); }
    // A budget of zero makes every tick take exactly kFramesPerClockCheck frames when they wait.
    void SetTickBudget(std::chrono::nanoseconds budget) { m_tickBudget = budget; }

private:
    void AwaitAcknowledgement();
    std::size_t Drain();
    bool TakeFrame();
    bool Refill(std::size_t wanted);
    void DropRepeatedAcknowledgement();
    void ProcessFrame(std::span<const std::uint8_t> frame, bool eightBit);

    bool m_handshakeDone = false;
    // Set by a start after the handshake: the device answers it with 0x5F before its frames.
    bool m_answerMayFollow = false;
    std::optional<std::chrono::steady_clock::time_point> m_answerAwaitedSince;
    // Bytes read from the port and not executed yet, from m_head to m_tail: whole frames, then at
    // most part of one. Reading in chunks keeps the system calls per frame far below one; a
    // partial frame waits here for its rest, so no partial frame is ever executed.
    std::array<std::uint8_t, kReadChunk + CBusFrameDecoder::kMaxFrameSize> m_pending{};
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
    std::chrono::nanoseconds m_tickBudget = kTickBudget;
    std::vector<IFrameListener*> m_listeners;
    CSerialPort& m_port;
    CLcdController& m_controller;
    CPanelRenderer& m_renderer;
    ICaptureWindow& m_window;
    // The width frames are read with. It starts as the controller's DL and follows the same starts
    // and transfers, so every frame is sized by the DL the controller holds at that moment.
    CInterfaceWidth m_width;
};
