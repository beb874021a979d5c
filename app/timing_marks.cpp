#include "app/timing_marks.h"

#include <algorithm>
#include <iterator>

void CTimingMarks::Add(const TimingFinding& finding) {
    const std::lock_guard lock(m_mutex);
    const std::uint64_t index = finding.transferIndex;
    auto at = m_marks.end();
    if (!m_marks.empty() && m_marks.back().transferIndex > index) { // out of order: rare
        at = std::upper_bound(m_marks.begin(), m_marks.end(), index,
                              [](std::uint64_t wanted, const Mark& mark) { return wanted < mark.transferIndex; });
    }
    const bool newTransfer = at == m_marks.begin() || std::prev(at)->transferIndex != index;
    m_marks.insert(at, Mark{index, finding});
    if (newTransfer && ++m_transfers > kCapacity) {
        DropOldestTransfer();
    }
    m_any.store(true, std::memory_order_release);
}

void CTimingMarks::DropOldestTransfer() {
    const std::uint64_t oldest = m_marks.front().transferIndex;
    while (!m_marks.empty() && m_marks.front().transferIndex == oldest) {
        m_marks.pop_front();
    }
    --m_transfers;
}

void CTimingMarks::Clear() {
    const std::lock_guard lock(m_mutex);
    m_marks.clear();
    m_transfers = 0;
    m_any.store(false, std::memory_order_release);
}

std::string CTimingMarks::Text(std::uint64_t transferIndex) const {
    if (!m_any.load(std::memory_order_acquire)) {
        return {};
    }
    const std::lock_guard lock(m_mutex);
    const auto first =
        std::lower_bound(m_marks.begin(), m_marks.end(), transferIndex,
                         [](const Mark& mark, std::uint64_t wanted) { return mark.transferIndex < wanted; });
    std::string text;
    for (auto at = first; at != m_marks.end() && at->transferIndex == transferIndex; ++at) {
        text += (text.empty() ? "" : "; ") + FindingText(at->finding);
    }
    return text;
}

std::size_t CTimingMarks::MarkedTransfers() const {
    const std::lock_guard lock(m_mutex);
    return m_transfers;
}
