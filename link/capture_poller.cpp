#include "link/capture_poller.h"

#include <algorithm>
#include <cstring>

void CCapturePoller::Begin() {
    if (!m_port.IsOpen()) {
        m_window.ShowMessage(u"Open port first");
        return;
    }
    m_port.PurgeReceive();
    m_framer.DropHeld(); // whatever was held, a partial frame included, went with the purge
    if (m_port.WriteByte(kStartByte) != 1) {
        m_window.ShowMessage(u"Write to port failed.");
        return;
    }
    m_answerMayFollow = m_handshakeDone;
    m_answerAwaitedSince = std::chrono::steady_clock::now();
    // The timer starts before the reset; its first tick comes only after Begin returns.
    m_window.SetTimer(kTimerId, kTimerPeriodMs);
    m_framer.Begin(); // the classic sink resets the controller and shows the panel blank
}

void CCapturePoller::Tick() {
    if (!m_handshakeDone) {
        AwaitAcknowledgement();
        return;
    }
    // Views draw once, after the tick's frames: repaints come only between ticks.
    if (Drain() > 0) {
        m_framer.EndTick();
    }
}

// Bounded: a backlog never keeps the window from repainting or answering a click for long.
std::size_t CCapturePoller::Drain() {
    const auto deadline = std::chrono::steady_clock::now() + m_tickBudget;
    std::size_t taken = 0;
    do {
        for (std::size_t i = 0; i < kFramesPerClockCheck; ++i, ++taken) {
            if (!ProcessFrame()) {
                return taken;
            }
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return taken;
}

void CCapturePoller::Stop() {
    m_window.KillTimer(kTimerId);
    m_answerAwaitedSince.reset(); // nothing reads the answer now
}

void CCapturePoller::AwaitAcknowledgement() {
    if (m_port.BytesWaiting() == 0) {
        return;
    }
    std::array<std::uint8_t, 1> byte{};
    if (m_port.Read(byte) != 1 || byte[0] != kAcknowledgeByte) {
        return; // anything before the acknowledgement is dropped, one byte a tick
    }
    m_answerAwaitedSince.reset();
    // No tick may run while the box is up: frames wait in the receive queue until it is closed.
    m_window.KillTimer(kTimerId);
    m_window.ShowMessage(u"Connected.");
    m_handshakeDone = true;
    m_window.SetTimer(kTimerId, kTimerPeriodMs);
}

// Hands the next whole frame to the sinks; false when none waits, even after reading the port.
bool CCapturePoller::ProcessFrame() {
    return (m_framer.HasFrame() || Refill()) && m_framer.TakeFrame();
}

// Reads what the port holds into the framer; true when a whole frame is held then.
bool CCapturePoller::Refill() {
    const std::size_t waiting = m_port.BytesWaiting(); // a failed query reports 0 and ends the drain
    const std::size_t count = std::min({waiting, m_chunk.size(), m_framer.Room()});
    if (count > 0) {
        const std::uint32_t got = m_port.Read(std::span(m_chunk).first(count));
        m_framer.Feed(DropRepeatedAcknowledgement(std::span(m_chunk).first(std::min<std::size_t>(got, count))));
    }
    return m_framer.HasFrame();
}

// After a repeated start the device's 0x5F comes first; any other first byte begins a frame.
std::span<const std::uint8_t> CCapturePoller::DropRepeatedAcknowledgement(std::span<const std::uint8_t> bytes) {
    if (!m_answerMayFollow || bytes.empty()) {
        return bytes;
    }
    m_answerMayFollow = false;
    m_answerAwaitedSince.reset(); // whatever came, the device is talking
    return bytes.front() == kAcknowledgeByte ? bytes.subspan(1) : bytes;
}
