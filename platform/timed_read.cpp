#include "platform/timed_read.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {

namespace {

using Clock = CReceiveQueue::Clock;
using Deadline = Clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();
using Milliseconds = std::chrono::milliseconds;

// How a read of `count` bytes ends, from the five time-outs.
struct ReadPlan {
    bool returnAtOnce = false;  // take what waits, wait for nothing
    bool firstByteEnds = false; // wait up to the total time for one byte, then stop
    std::optional<Milliseconds> total;
    std::optional<Milliseconds> interval;
};

ReadPlan PlanRead(const CommTimeouts& t, std::size_t count) {
    ReadPlan plan;
    if (t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
        plan.returnAtOnce = true;
        return plan;
    }
    if (t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == kMaxDword) {
        plan.firstByteEnds = true;
        plan.total = Milliseconds(t.ReadTotalTimeoutConstant);
        return plan;
    }
    if (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0) {
        plan.total = Milliseconds(std::uint64_t{t.ReadTotalTimeoutMultiplier} * count + t.ReadTotalTimeoutConstant);
    }
    if (t.ReadIntervalTimeout != 0) {
        plan.interval = Milliseconds(t.ReadIntervalTimeout);
    }
    return plan;
}

} // namespace

bool ReadTimeoutsValid(const CommTimeouts& timeouts) {
    return timeouts.ReadIntervalTimeout != kMaxDword || timeouts.ReadTotalTimeoutMultiplier != kMaxDword ||
           timeouts.ReadTotalTimeoutConstant != kMaxDword;
}

bool ReadErrorLatched(CReceiveQueue& queue, bool abortOnError) {
    return abortOnError && queue.Query(false).errors != 0;
}

bool ReadWithTimeouts(CReceiveQueue& queue, const CommTimeouts& timeouts, bool abortOnError,
                      std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) {
    bytesRead = 0;
    if (ReadErrorLatched(queue, abortOnError)) {
        return false;
    }
    const std::span<std::uint8_t> wanted = buffer.first(std::min<std::size_t>(buffer.size(), kMaxDword));
    const ReadPlan plan = PlanRead(timeouts, wanted.size());
    const Deadline totalDeadline = plan.total ? Clock::now() + *plan.total : kNoDeadline;
    Deadline intervalDeadline = kNoDeadline; // runs from the last byte received
    std::size_t got = 0;
    bool failed = false;
    for (;;) {
        const CReceiveQueue::Taken taken = queue.Take(wanted.subspan(got), abortOnError);
        got += taken.count;
        if (taken.count > 0 && plan.interval) {
            intervalDeadline = Clock::now() + *plan.interval;
        }
        if (got == wanted.size()) {
            break; // an error right after the last byte asked for stops the next read
        }
        failed = taken.status.drained || (abortOnError && taken.status.errors != 0);
        if (failed || plan.returnAtOnce || (plan.firstByteEnds && got > 0)) {
            break;
        }
        if (taken.count == 0 && !queue.WaitUntil(std::min(totalDeadline, intervalDeadline))) {
            break;
        }
    }
    bytesRead = static_cast<std::uint32_t>(got);
    return !failed;
}

} // namespace platform
