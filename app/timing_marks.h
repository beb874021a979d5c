#pragma once
// The timing checker's findings by transfer index, for the transfer log window's "Timing" column.
// A timed source fills it, maybe from a thread of its own; the window reads it when it shows a
// row. It is cleared at each capture start, when transfer indices begin again at 0.

#include "bus/timing_checker.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class CTimingMarks final : public ITimingFindingSink {
public:
    // As many marked transfers as the log keeps rows; the oldest go first.
    static constexpr std::size_t kCapacity = std::size_t{1} << 17;

    void Add(const TimingFinding& finding);
    void OnFinding(const TimingFinding& finding) override { Add(finding); }
    void Clear();

    // The transfer's findings as the column shows them ("; " between two), empty without any.
    std::string Text(std::uint64_t transferIndex) const;
    // Transfers with at least one finding, as kept.
    std::size_t MarkedTransfers() const;

private:
    struct Mark {
        std::uint64_t transferIndex = 0;
        TimingFinding finding;
    };
    void DropOldestTransfer();

    mutable std::mutex m_mutex;
    // By transfer index, oldest first: findings come in that order, so adding one is an append and
    // the per-frame path of a capture with a finding on every transfer allocates nothing per mark.
    std::deque<Mark> m_marks;
    std::size_t m_transfers = 0; // distinct transfer indices in m_marks
    // Lets a capture without findings read rows without taking the lock.
    std::atomic<bool> m_any{false};
};
