#include "app/timing_marks.h"

void CTimingMarks::Add(const TimingFinding& finding) {
    const std::lock_guard lock(m_mutex);
    m_byTransfer[finding.transferIndex].push_back(finding);
    if (m_byTransfer.size() > kCapacity) {
        m_byTransfer.erase(m_byTransfer.begin());
    }
    m_any.store(true, std::memory_order_release);
}

void CTimingMarks::Clear() {
    const std::lock_guard lock(m_mutex);
    m_byTransfer.clear();
    m_any.store(false, std::memory_order_release);
}

std::string CTimingMarks::Text(std::uint64_t transferIndex) const {
    if (!m_any.load(std::memory_order_acquire)) {
        return {};
    }
    const std::lock_guard lock(m_mutex);
    const auto found = m_byTransfer.find(transferIndex);
    if (found == m_byTransfer.end()) {
        return {};
    }
    std::string text;
    for (const TimingFinding& finding : found->second) {
        text += (text.empty() ? "" : "; ") + FindingText(finding);
    }
    return text;
}

std::size_t CTimingMarks::MarkedTransfers() const {
    const std::lock_guard lock(m_mutex);
    return m_byTransfer.size();
}
