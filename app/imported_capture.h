#pragma once
// An imported capture's own times and timing findings, for the transfer log and its Timing column.
// The replay device that plays the capture sends frames only, so the times stay here and are handed
// to the log, and the findings to the marks, at every capture start while the capture's port stays
// open (a second "Connect && Begin" plays the capture again from its start).

#include "app/timing_marks.h"
#include "app/transfer_log.h"
#include "bus/hd44780_timing.h"
#include "link/transfer_sink.h"

#include <cstdint>
#include <memory>
#include <vector>

class CImportedCapture final : public ITransferSink {
public:
    // Added to the poller after the log, so that it follows the log's own start.
    CImportedCapture(CTransferLog& log, CTimingMarks& marks) : m_log(log), m_marks(marks) {}

    // Before the capture's first start: its transfers' times by index and its findings.
    void Set(std::vector<std::uint64_t> times, std::vector<TimingFinding> findings);
    // The capture's port closed.
    void Forget();

    void OnCaptureBegin() override;
    void OnTransfer(std::span<const std::uint8_t>, bool, const TimedTransfer&) override {}

private:
    CTransferLog& m_log;
    CTimingMarks& m_marks;
    std::shared_ptr<const std::vector<std::uint64_t>> m_times;
    std::vector<TimingFinding> m_findings;
};
