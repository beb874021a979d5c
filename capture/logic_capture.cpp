#include "capture/logic_capture.h"

#include <algorithm>
#include <numeric>

std::uint32_t CCaptureBuilder::AddChannel(std::string name) {
    m_capture.channels.push_back(std::move(name));
    m_capture.initialLevels.push_back(false);
    m_levels.push_back(false);
    return static_cast<std::uint32_t>(m_capture.channels.size() - 1);
}

void CCaptureBuilder::Set(std::uint64_t timeNs, std::uint32_t channel, bool level) {
    if (!m_started) {
        m_started = true;
        m_capture.startNs = timeNs;
    }
    m_capture.endNs = std::max(m_capture.endNs, timeNs);
    // Every level at the first time, the last one winning, is where the channel starts.
    if (timeNs == m_capture.startNs) {
        m_levels[channel] = level;
        m_capture.initialLevels[channel] = level;
        return;
    }
    if (m_levels[channel] != level) {
        m_levels[channel] = level;
        m_capture.changes.push_back({timeNs, channel, level});
    }
}

void CCaptureBuilder::End(std::uint64_t timeNs) {
    if (!m_started) {
        m_started = true;
        m_capture.startNs = timeNs;
    }
    m_capture.endNs = std::max(m_capture.endNs, timeNs);
}

std::uint64_t CommonPeriodNs(const LogicCapture& capture) {
    std::uint64_t period = 0;
    for (const LevelChange& change : capture.changes) {
        period = std::gcd(period, change.timeNs - capture.startNs);
    }
    return period;
}
