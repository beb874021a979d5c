#include "tests/firmware/bus_host.h"

#include <algorithm>
#include <utility>

namespace tessary_test {

namespace {

BusLine DataLine(int bit) {
    return static_cast<BusLine>(static_cast<int>(BusLine::D0) + bit);
}

} // namespace

CBusHost::CBusHost(bool fourBitWiring, const HostTiming& timing, std::uint64_t startNs)
    : m_fourBitWiring(fourBitWiring), m_timing(timing), m_now(startNs) {}

void CBusHost::Drive(BusLine line, bool level, std::uint64_t spacingNs) {
    const auto bit = static_cast<std::uint16_t>(1U << static_cast<unsigned>(line));
    if (((m_levels & bit) != 0) == level) {
        return;
    }
    m_levels = static_cast<std::uint16_t>(level ? m_levels | bit : m_levels & ~bit);
    m_changes.push_back({m_now, line, level});
    m_now += spacingNs;
}

void CBusHost::DriveData(std::uint8_t lines, std::uint64_t spacingNs) {
    for (int bit = m_fourBitWiring ? 4 : 0; bit < 8; ++bit) {
        Drive(DataLine(bit), ((lines >> bit) & 1) != 0, spacingNs);
    }
}

void CBusHost::OneCycle(bool rs, bool rw, std::uint8_t lines, std::uint64_t gapNs) {
    Drive(BusLine::RS, rs, m_timing.lineWriteNs);
    Drive(BusLine::RW, rw, m_timing.lineWriteNs);
    if (!rw) {
        DriveData(lines, m_timing.lineWriteNs);
    }
    m_now += m_timing.setupNs;
    const std::uint64_t rise = m_now;
    const std::uint64_t fall = rise + m_timing.pulseNs;
    Drive(BusLine::E, true, 0);
    if (rw) {
        // The LCD drives the data lines while E is high; they keep their level when it lets go.
        m_now = rise + m_timing.readDelayNs;
        DriveData(lines, 0);
    }
    m_now = fall;
    Drive(BusLine::E, false, 0);
    m_now = fall + gapNs;
    const auto reported = static_cast<std::uint8_t>(m_fourBitWiring ? lines & 0xF0U : lines);
    m_encoder.Cycle(rs, rw, reported, m_expected);
    if (!m_encoder.HasPendingNibble()) {
        m_frameEnds.push_back(m_expected.size());
    }
    ++m_cycles;
}

void CBusHost::Cycle(bool rs, bool rw, std::uint8_t lines) {
    OneCycle(rs, rw, lines, m_timing.transferGapNs);
}

void CBusHost::Nibble(std::uint8_t nibble) {
    OneCycle(false, false, static_cast<std::uint8_t>(nibble << 4U), m_timing.transferGapNs);
}

void CBusHost::Write(bool rs, std::uint8_t value) {
    if (!m_fourBitWiring) {
        OneCycle(rs, false, value, m_timing.transferGapNs);
        return;
    }
    OneCycle(rs, false, static_cast<std::uint8_t>(value & 0xF0U), m_timing.nibbleGapNs);
    OneCycle(rs, false, static_cast<std::uint8_t>(value << 4U), m_timing.transferGapNs);
}

void CBusHost::Read(bool rs, std::uint8_t value) {
    if (!m_fourBitWiring) {
        OneCycle(rs, true, value, m_timing.transferGapNs);
        return;
    }
    OneCycle(rs, true, static_cast<std::uint8_t>(value & 0xF0U), m_timing.nibbleGapNs);
    OneCycle(rs, true, static_cast<std::uint8_t>(value << 4U), m_timing.transferGapNs);
}

void CBusHost::Text(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        Write(true, static_cast<std::uint8_t>(*c));
    }
}

void CBusHost::WakeUpFourBit() {
    constexpr std::uint64_t kUs = 1'000;
    Nibble(0x3);
    Wait(4'500 * kUs);
    Nibble(0x3);
    Wait(4'500 * kUs);
    Nibble(0x3);
    Wait(150 * kUs);
    Nibble(0x2);
}

void CBusHost::Restart(std::uint64_t ns) {
    m_encoder.Restart();
    m_now = std::max(m_now, ns);
}

} // namespace tessary_test
