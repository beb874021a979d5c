#include "platform/replay_device.h"

#include <algorithm>

namespace platform {

namespace {

std::chrono::nanoseconds LineTime(std::size_t bytes) {
    return std::chrono::nanoseconds(
        static_cast<std::int64_t>(static_cast<double>(bytes) * 1e9 / CReplayPacer::kLineBytesPerSecond));
}

std::size_t LineBytes(std::chrono::nanoseconds elapsed) {
    const std::chrono::duration<double> seconds = elapsed;
    return static_cast<std::size_t>(seconds.count() * CReplayPacer::kLineBytesPerSecond);
}

} // namespace

CReplayPacer::CReplayPacer(Recording recording, bool fast) : m_recording(std::move(recording)), m_fast(fast) {
    std::chrono::nanoseconds lineFree{0};
    std::size_t begin = 0;
    for (const Recording::Mark& mark : m_recording.schedule) {
        const std::chrono::nanoseconds start = std::max(mark.at, lineFree);
        m_recordStarts.push_back(start);
        lineFree = start + LineTime(mark.end - begin);
        begin = mark.end;
    }
}

bool CReplayPacer::TakeInput(std::span<const std::uint8_t> bytes) {
    if (std::find(bytes.begin(), bytes.end(), kStartByte) == bytes.end()) {
        return false;
    }
    m_out.assign(1, kAcknowledgeByte);
    m_out.insert(m_out.end(), m_recording.stream.begin(), m_recording.stream.end());
    m_sent = 0;
    m_started = Clock::now();
    return true;
}

std::span<const std::uint8_t> CReplayPacer::Due() const {
    std::size_t due = m_out.size();
    if (!m_fast) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_started);
        due = std::min(due, 1 + (m_recording.schedule.empty() ? LineBytes(elapsed) : TimedDue(elapsed)));
    }
    return due > m_sent ? std::span<const std::uint8_t>(m_out).subspan(m_sent, due - m_sent)
                        : std::span<const std::uint8_t>();
}

// The records started by now are due in full but for the last, which the line is still carrying.
std::size_t CReplayPacer::TimedDue(std::chrono::nanoseconds elapsed) const {
    const auto next = std::upper_bound(m_recordStarts.begin(), m_recordStarts.end(), elapsed);
    if (next == m_recordStarts.begin()) {
        return 0;
    }
    const auto current = static_cast<std::size_t>(next - m_recordStarts.begin()) - 1;
    const std::size_t begin = current == 0 ? 0 : m_recording.schedule[current - 1].end;
    const std::size_t end = m_recording.schedule[current].end;
    return begin + std::min(end - begin, LineBytes(elapsed - m_recordStarts[current]) + 1);
}

} // namespace platform
