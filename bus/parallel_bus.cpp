#include "bus/parallel_bus.h"

#include <algorithm>

namespace {

constexpr auto Index(BusLine line) {
    return static_cast<std::size_t>(line);
}

bool IsAddressLine(BusLine line) {
    return line == BusLine::RS || line == BusLine::RW;
}

} // namespace

CParallelBus::CParallelBus(Wiring wiring, ICycleSink& sink) : m_wiring(wiring), m_sink(sink) {}

bool CParallelBus::IsWired(BusLine line) const {
    if (line == BusLine::RW) {
        return m_wiring.rw;
    }
    return !IsDataLine(line) || m_wiring.eightBit || DataBit(line) >= 4;
}

void CParallelBus::Preset(BusLine line, bool level) {
    if (!IsWired(line)) {
        return;
    }
    m_levels[Index(line)] = level;
    if (line == BusLine::E) {
        m_eRiseNs.reset(); // a fall of E found high is the host taking its pins
    }
}

bool CParallelBus::Level(BusLine line) const {
    return m_levels[Index(line)];
}

void CParallelBus::Change(const LineChange& change) {
    if (!IsWired(change.line)) {
        return;
    }
    // A source that reports out of order has its late change taken at the time already reached.
    const std::uint64_t timeNs = std::max(change.timeNs, m_pendingTimeNs);
    if (!m_pending.empty() && timeNs != m_pendingTimeNs) {
        Flush();
    }
    m_pendingTimeNs = timeNs;
    m_pending.push_back({change.line, change.level});
}

void CParallelBus::Flush() {
    if (!m_pending.empty()) {
        Apply(m_pendingTimeNs);
        m_pending.clear();
    }
}

// All changes of one instant: E's fall latches the levels from before the instant; E's rise comes
// after the other lines, which then have no set-up time.
void CParallelBus::Apply(std::uint64_t timeNs) {
    std::array<bool, kBusLineCount> next = m_levels;
    for (const Pending& change : m_pending) {
        next[Index(change.line)] = change.level;
    }
    const bool eWas = m_levels[Index(BusLine::E)];
    const bool eIs = next[Index(BusLine::E)];
    if (eWas && !eIs) {
        Fall(timeNs);
    }
    for (std::size_t index = 0; index < kBusLineCount; ++index) {
        const auto line = static_cast<BusLine>(index);
        if (line != BusLine::E && next[index] != m_levels[index]) {
            m_levels[index] = next[index];
            NoteChange(line, timeNs);
        }
    }
    m_levels[Index(BusLine::E)] = eIs;
    if (!eWas && eIs) {
        Rise(timeNs);
    }
}

void CParallelBus::Fall(std::uint64_t timeNs) {
    if (!m_eRiseNs) {
        return;
    }
    const BusCycle cycle{Level(BusLine::RS), Level(BusLine::RW), DataLines(), *m_eRiseNs, timeNs,
                         m_addressSetNs,     m_dataSetNs};
    m_eRiseNs.reset();
    m_addressHoldFrom = timeNs;
    m_dataHoldFrom = timeNs;
    m_sink.OnCycle(cycle);
}

void CParallelBus::Rise(std::uint64_t timeNs) {
    m_eRiseNs = timeNs;
    m_addressHoldFrom.reset(); // a change from now on belongs to this cycle
    m_dataHoldFrom.reset();
}

void CParallelBus::NoteChange(BusLine line, std::uint64_t timeNs) {
    const bool address = IsAddressLine(line);
    std::optional<std::uint64_t>& holdFrom = address ? m_addressHoldFrom : m_dataHoldFrom;
    (address ? m_addressSetNs : m_dataSetNs) = timeNs;
    if (holdFrom) {
        const BusHold hold{address, timeNs - *holdFrom};
        holdFrom.reset();
        m_sink.OnHold(hold);
    }
}

std::uint8_t CParallelBus::DataLines() const {
    unsigned value = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        value |= Level(DataLine(bit)) ? 1U << bit : 0U;
    }
    return static_cast<std::uint8_t>(value);
}
