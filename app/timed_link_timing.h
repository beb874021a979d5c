#pragma once
// The timing checker on a timed link's transfers, for the transfer log's Timing column and the
// summary of a headless run. The device reports each transfer at the fall of E of its last cycle,
// to its clock's resolution (4 us on our firmware), and nothing of the pulses themselves, so only
// the rules longer than that can be judged: writing while the controller is busy. Both cycles of a
// 4-bit transfer are put at the reported time; the first really fell earlier, so an interval
// measured from it is never shorter than the true one, and a finding is never made up. The start
// of a timed link is not the module's power-on, so neither power-on nor initialisation waits are
// judged. After a loss the intervals across the gap are unknown: judging stops until the next start.

#include "app/timing_marks.h"
#include "bus/timing_checker.h"
#include "link/capture_poller.h"
#include "link/transfer_sink.h"

#include <cstdint>
#include <string>

class CTimedLinkTiming final : public ITransferSink {
public:
    static constexpr std::uint64_t kResolutionNs = 4000;

    CTimedLinkTiming(const CCapturePoller& poller, CTimingMarks& marks);

    void OnCaptureBegin() override;
    void OnTransfer(std::span<const std::uint8_t> frame, bool eightBit, const TimedTransfer& transfer) override;
    void OnLoss(std::uint32_t transfers, std::uint64_t firstNs) override;

    // True once a timed link has delivered transfers since the last start.
    bool Judged() const { return m_judging || m_stoppedAtLoss; }
    std::uint64_t Findings() const { return m_checker.Total(); }
    // The checker's summary, and whether a loss ended the judging.
    std::string Summary() const;

private:
    const CCapturePoller& m_poller;
    CTimingChecker m_checker;
    bool m_judging = false;
    bool m_stoppedAtLoss = false;
};
