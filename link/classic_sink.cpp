#include "link/classic_sink.h"

#include "link/bus_frame.h"

void CClassicSink::OnCaptureBegin() {
    m_controller.Reset();
    m_renderer.Render();
    m_window.InvalidateWindow();
}

void CClassicSink::OnTransfer(std::span<const std::uint8_t> frame, bool eightBit, const TimedTransfer& transfer) {
    m_window.AppendFrameLog(CBusFrameDecoder::FormatLogLine(frame, eightBit).View());
    m_window.UpdateData(false);
    m_controller.Execute(transfer.transfer);
    m_controller.RefreshVisibleRows();
}
