#include "link/capture_poller.h"

void CCapturePoller::Begin() {
    if (!m_port.IsOpen()) {
        m_window.ShowMessage(u"Open port first");
        return;
    }
    m_port.PurgeReceive();
    m_filled = 0; // whatever part of a frame was held went with the purge
    if (m_port.WriteByte(kStartByte) != 1) {
        m_window.ShowMessage(u"Write to port failed.");
        return;
    }
    // The timer starts before the reset; its first tick comes only after Begin returns.
    m_window.SetTimer(kTimerId, kTimerPeriodMs);
    m_controller.Reset();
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
    // Every complete frame is drained; the width is taken afresh before each one, so a function set
    // in the middle of the drain never makes a read wait for bytes that are not there yet.
    while (WholeFrameWaits() && ProcessFrame()) {
    }
}

void CCapturePoller::Stop() {
    m_window.KillTimer(kTimerId);
}

void CCapturePoller::AwaitAcknowledgement() {
    if (m_port.BytesWaiting() == 0) {
        return;
    }
    std::array<std::uint8_t, 1> byte{};
    if (m_port.Read(byte) != 1 || byte[0] != kAcknowledgeByte) {
        return; // anything before the acknowledgement is dropped, one byte a tick
    }
    // No tick may run while the box is up: frames wait in the receive queue until it is closed.
    m_window.KillTimer(kTimerId);
    m_window.ShowMessage(u"Connected.");
    m_handshakeDone = true;
    m_window.SetTimer(kTimerId, kTimerPeriodMs);
}

bool CCapturePoller::WholeFrameWaits() {
    const std::size_t size = CBusFrameDecoder::FrameSize(m_controller.IsEightBitInterface());
    return m_port.BytesWaiting() >= size - m_filled; // a failed query reports 0 and ends the drain
}

bool CCapturePoller::ProcessFrame() {
    const bool eightBit = m_controller.IsEightBitInterface();
    const std::size_t size = CBusFrameDecoder::FrameSize(eightBit);
    const std::span<const std::uint8_t> got =
        std::span(m_frame).subspan(m_filled, m_port.Read(std::span(m_frame).subspan(m_filled, size - m_filled)));
    for (IFrameListener* const listener : m_listeners) {
        listener->OnBytes(got);
    }
    m_filled += got.size();
    if (m_filled < size) {
        return false; // the rest of the frame comes with a later tick
    }
    m_filled = 0;
    const std::span<const std::uint8_t> frame(m_frame.data(), size);

    m_window.AppendFrameLog(CBusFrameDecoder::FormatLogLine(frame, eightBit).View());
    m_window.UpdateData(false);
    const BusTransfer transfer = CBusFrameDecoder::Decode(frame, eightBit);
    m_controller.Execute(transfer);
    m_controller.RefreshVisibleRows();
    for (IFrameListener* const listener : m_listeners) {
        listener->OnFrame(frame, eightBit, transfer);
    }
    m_renderer.Render();
    return true;
}
