#include "platform/receive_queue.h"

#include "platform/serial_device.h"

#include <algorithm>

namespace platform {

void CReceiveQueue::Push(std::span<const std::uint8_t> bytes) {
    {
        const std::lock_guard lock(m_mutex);
        const std::size_t fits = std::min(bytes.size(), m_capacity - m_bytes.size());
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fits));
        m_pushed += fits;
        if (fits < bytes.size()) {
            m_marks.push_back({m_pushed, kCeRxOver});
        }
        PassMarks();
    }
    m_changed.notify_all();
}

void CReceiveQueue::MarkErrors(std::uint32_t flags) {
    if (flags == 0) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_marks.push_back({m_pushed, flags});
        PassMarks();
    }
    m_changed.notify_all();
}

void CReceiveQueue::End() {
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

CReceiveQueue::Status CReceiveQueue::Query(bool clearErrors) {
    const std::lock_guard lock(m_mutex);
    const Status status = StatusNow();
    if (clearErrors) {
        m_errors = 0;
    }
    return status;
}

CReceiveQueue::Taken CReceiveQueue::Take(std::span<std::uint8_t> into, bool stopAtErrors) {
    const std::lock_guard lock(m_mutex);
    Taken taken;
    if (!(stopAtErrors && m_errors != 0)) {
        std::size_t limit = std::min(into.size(), m_bytes.size());
        if (stopAtErrors && !m_marks.empty()) {
            limit = static_cast<std::size_t>(std::min<std::uint64_t>(limit, m_marks.front().offset - m_taken));
        }
        const auto end = m_bytes.begin() + static_cast<std::ptrdiff_t>(limit);
        std::copy(m_bytes.begin(), end, into.begin());
        m_bytes.erase(m_bytes.begin(), end);
        m_taken += limit;
        taken.count = limit;
        PassMarks();
    }
    taken.status = StatusNow();
    return taken;
}

void CReceiveQueue::Purge() {
    const std::lock_guard lock(m_mutex);
    m_taken += m_bytes.size();
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    PassMarks();
}

bool CReceiveQueue::WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    if (deadline == Clock::time_point::max()) {
        m_changed.wait(lock, [this] { return Ready(); });
        return true;
    }
    return m_changed.wait_until(lock, deadline, [this] { return Ready(); });
}

// Marks at or before the taker's place are passed: their flags join the reported errors.
void CReceiveQueue::PassMarks() {
    while (!m_marks.empty() && m_marks.front().offset <= m_taken) {
        m_errors |= m_marks.front().flags;
        m_marks.pop_front();
    }
}

CReceiveQueue::Status CReceiveQueue::StatusNow() const {
    return {m_bytes.size(), m_errors, m_ended && m_bytes.empty()};
}

} // namespace platform
