#pragma once
// Starts the capture device with the handshake, then drains its frames, one timer tick at a time,
// through the framer into the classic controller and panel and every other sink.

#include "lcd/lcd_controller.h"
#include "link/capture_window.h"
#include "link/classic_sink.h"
#include "link/serial_port.h"
#include "link/timed_link.h"
#include "link/transfer_framer.h"
#include "link/transfer_sink.h"
#include "render/panel_renderer.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class CCapturePoller : private ITimedLinkSink {
public:
    static constexpr int kTimerId = 102;
    static constexpr int kTimerPeriodMs = 10;
    static constexpr std::uint8_t kStartByte = 0xF5;
    static constexpr std::uint8_t kAcknowledgeByte = 0x5F;
    // The timed link (docs/timed-link.md): request and grant, the timed start, the rate asked for.
    static constexpr std::array<std::uint8_t, 5> kTimedRequest = {0xF6, 0x54, 0x4C, 0x01, 0x01};
    static constexpr std::uint8_t kTimedStartByte = 0xF7;
    static constexpr std::uint32_t kTimedRate = 1000000;
    static constexpr std::chrono::milliseconds kGrantWait{250};
    // After the timed start: the first valid frame is due within kFirstFrameWait; without one the
    // port goes back to the default rate and, kFallBackWait later (the device has given up on the
    // timed start by then), the default start follows.
    static constexpr std::chrono::milliseconds kFirstFrameWait{200};
    static constexpr std::chrono::milliseconds kFallBackWait{500};
    // A start while the timed link runs ends it with 0xF5 at the running rate; the device's 0x5F,
    // at the default rate, is awaited this long before the new start goes on without it.
    static constexpr std::chrono::milliseconds kEndWait{250};
    // A tick drains whole frames for about this long, then lets the window repaint and answer
    // input; the next tick carries on where it stopped.
    static constexpr std::chrono::milliseconds kTickBudget{10};
    // The clock is read once per this many frames.
    static constexpr std::size_t kFramesPerClockCheck = 16;
    // Bytes taken from the port in one read at most.
    static constexpr std::size_t kReadChunk = CTransferFramer::kChunk;

    // The classic controller, its panel and the window's frame log are the first sink; the framer's
    // width starts as the controller's DL, so frames are sized by the DL the controller holds.
    CCapturePoller(CSerialPort& port, CLcdController& controller, CPanelRenderer& renderer, ICaptureWindow& window)
        : m_port(port), m_window(window), m_classic(controller, renderer, window),
          m_framer(controller.IsEightBitInterface()) {
        m_framer.AddSink(m_classic);
    }

    void Begin();
    void Tick();
    void Stop();
    bool IsHandshakeDone() const { return m_handshakeDone; }
    // Whether the next start asks for the timed link; off: the default protocol only.
    void SetTimedLinkWanted(bool wanted) { m_timedWanted = wanted; }
    bool IsTimedLinkWanted() const { return m_timedWanted; }
    // The device granted the timed link at the last start.
    bool IsTimedLinkActive() const { return m_phase == Phase::Timed; }
    // Since when the last start byte has waited for the device's answer (the acknowledgement, or
    // after a repeated start any byte); nothing once it came, or when no start waits.
    std::optional<std::chrono::steady_clock::time_point> AnswerAwaitedSince() const { return m_answerAwaitedSince; }
    // Sinks are told of every capture start, the bytes and every frame, after the classic one and
    // in the order they were added; false when the framer has no place left.
    bool AddSink(ITransferSink& sink) { return m_framer.AddSink(sink); }
    // A budget of zero makes every tick take exactly kFramesPerClockCheck frames when they wait.
    void SetTickBudget(std::chrono::nanoseconds budget) { m_tickBudget = budget; }

private:
    // EndTimed: 0xF5 went at the running rate, the port is back at the default one and waits for
    // the device's 0x5F. FallBack: no timed frame came; the default start waits for the device.
    enum class Phase { Default, AwaitGrant, Timed, EndTimed, FallBack };

    bool SendStart();
    bool EndTimedLink();
    void AwaitAcknowledgement();
    void AwaitGrant();
    bool TakeGrantByte(std::uint8_t byte);
    void StartTimed();
    void WatchTimedStart();
    void AwaitEndOfTimedLink();
    void StartDefault();
    bool WriteBytes(std::span<const std::uint8_t> bytes);
    void Connected();
    std::size_t DrainTimed();
    void OnTransfer(const TimedTransfer& transfer, bool fourBit) override;
    void OnLoss(const TimedLinkLoss& loss) override;
    void OnFrame() override { m_timedFrameSeen = true; }
    void OnFramesLost(std::uint32_t frames) override;
    std::size_t Drain();
    bool ProcessFrame();
    bool Refill();
    std::span<const std::uint8_t> DropRepeatedAcknowledgement(std::span<const std::uint8_t> bytes);

    bool m_handshakeDone = false;
    // Set by a start after the handshake: the device answers it with 0x5F before its frames.
    bool m_answerMayFollow = false;
    std::optional<std::chrono::steady_clock::time_point> m_answerAwaitedSince;
    // One read from the port. Reading in chunks keeps the system calls per frame far below one;
    // the framer holds a partial frame until its rest comes, so none is ever executed.
    std::array<std::uint8_t, kReadChunk> m_chunk{};
    std::chrono::nanoseconds m_tickBudget = kTickBudget;
    CSerialPort& m_port;
    ICaptureWindow& m_window;
    CClassicSink m_classic;
    CTransferFramer m_framer;
    bool m_timedWanted = false;
    Phase m_phase = Phase::Default;
    // When the phase's wait ends: the grant's, the first timed frame's, the fall-back's, the 0x5F's.
    std::chrono::steady_clock::time_point m_phaseDeadline{};
    bool m_timedFrameSeen = false;
    std::array<std::uint8_t, kTimedRequest.size()> m_grant{};
    std::size_t m_grantSize = 0;
    std::size_t m_timedTransfers = 0;           // this tick's
    std::optional<CTimedLinkDecoder> m_decoder; // a fresh one for each timed start
};
