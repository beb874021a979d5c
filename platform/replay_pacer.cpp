#include "platform/replay_device.h"

#include <algorithm>

namespace platform {

bool CReplayPacer::TakeInput(std::span<const std::uint8_t> bytes) {
    if (std::find(bytes.begin(), bytes.end(), kStartByte) == bytes.end()) {
        return false;
    }
    m_out.assign(1, kAcknowledgeByte);
    m_out.insert(m_out.end(), m_stream.begin(), m_stream.end());
    m_sent = 0;
    m_started = Clock::now();
    return true;
}

std::span<const std::uint8_t> CReplayPacer::Due() const {
    std::size_t due = m_out.size();
    if (!m_fast) {
        const std::chrono::duration<double> elapsed = Clock::now() - m_started;
        due = std::min(due, static_cast<std::size_t>(elapsed.count() * kLineBytesPerSecond) + 1);
    }
    return due > m_sent ? std::span<const std::uint8_t>(m_out).subspan(m_sent, due - m_sent)
                        : std::span<const std::uint8_t>();
}

} // namespace platform
