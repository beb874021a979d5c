#include "link/capture_poller.h"

#include <algorithm>
#include <cstring>

void CCapturePoller::Begin() {
    if (!m_port.IsOpen()) {
        m_window.ShowMessage(u"Open port first");
        return;
    }
    m_port.PurgeReceive();
    m_head = m_tail = 0; // whatever the poller held, a partial frame included, went with the purge
    if (m_port.WriteByte(kStartByte) != 1) {
        m_window.ShowMessage(u"Write to port failed.");
        return;
    }
    m_answerMayFollow = m_handshakeDone;
    m_answerAwaitedSince = std::chrono::steady_clock::now();
    // The timer starts before the reset; its first tick comes only after Begin returns.
    m_window.SetTimer(kTimerId, kTimerPeriodMs);
    m_controller.Reset();
    m_width.Restart();
    for (IFrameListener* const listener : m_listeners) {
        listener->OnCaptureBegin();
    }
    m_renderer.Render();
    m_window.InvalidateWindow();
}

void CCapturePoller::Tick() {
    if (!m_handshakeDone) {
        AwaitAcknowledgement();
        return;
    }
    // The screen shows only the panel's last drawing before a repaint, and repaints come between
    // ticks: one drawing after the tick's frames shows exactly what one after each frame would.
    if (Drain() > 0) {
        m_renderer.Render();
    }
}

// Bounded: a backlog never keeps the window from repainting or answering a click for long.
std::size_t CCapturePoller::Drain() {
    const auto deadline = std::chrono::steady_clock::now() + m_tickBudget;
    std::size_t taken = 0;
    do {
        for (std::size_t i = 0; i < kFramesPerClockCheck; ++i, ++taken) {
            if (!TakeFrame()) {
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

// Executes the next whole frame; false when none waits. The width is taken afresh for each frame,
// so a function set in the middle of a drain is followed at once in either direction.
bool CCapturePoller::TakeFrame() {
    const bool eightBit = m_width.IsEightBit();
    const std::size_t size = CBusFrameDecoder::FrameSize(eightBit);
    if (m_tail - m_head < size && !Refill(size)) {
        return false;
    }
    ProcessFrame(std::span(m_pending).subspan(m_head, size), eightBit);
    m_head += size;
    return true;
}

// Reads what the port holds behind the pending bytes; true when `wanted` bytes are pending then.
bool CCapturePoller::Refill(std::size_t wanted) {
    const std::size_t held = m_tail - m_head;
    std::memmove(m_pending.data(), m_pending.data() + m_head, held);
    m_head = 0;
    m_tail = held;
    const std::size_t waiting = m_port.BytesWaiting(); // a failed query reports 0 and ends the drain
    const std::size_t count = std::min(waiting, m_pending.size() - held);
    if (count > 0) {
        m_tail += m_port.Read(std::span(m_pending).subspan(held, count));
    }
    DropRepeatedAcknowledgement();
    const std::span<const std::uint8_t> got = std::span(m_pending).subspan(m_head + held, m_tail - m_head - held);
    if (!got.empty()) {
        for (IFrameListener* const listener : m_listeners) {
            listener->OnBytes(got); // the stream as read, ahead of the frames it holds
        }
    }
    return m_tail - m_head >= wanted;
}

// After a repeated start the device's 0x5F comes first; any other first byte begins a frame.
void CCapturePoller::DropRepeatedAcknowledgement() {
    if (!m_answerMayFollow || m_head == m_tail) {
        return;
    }
    m_answerMayFollow = false;
    m_answerAwaitedSince.reset(); // whatever came, the device is talking
    if (m_pending[m_head] == kAcknowledgeByte) {
        ++m_head;
    }
}

void CCapturePoller::ProcessFrame(std::span<const std::uint8_t> frame, bool eightBit) {
    m_window.AppendFrameLog(CBusFrameDecoder::FormatLogLine(frame, eightBit).View());
    m_window.UpdateData(false);
    const BusTransfer transfer = CBusFrameDecoder::Decode(frame, eightBit);
    m_controller.Execute(transfer);
    m_width.Follow(transfer);
    m_controller.RefreshVisibleRows();
    for (IFrameListener* const listener : m_listeners) {
        listener->OnFrame(frame, eightBit, transfer);
    }
}
