// The whole road from pins: a 4-bit host as the usual Arduino driver paces it, through the bus,
// the assembler and the checker. The well-paced one passes; the one whose power-on wait overflowed
// (about 1 ms instead of 50) and the one that skips its waits are caught.
#include "bus/parallel_bus.h"
#include "bus/timing_checker.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr std::uint64_t kUs = 1000;

// Drives RS, E and D4-D7 the way a 4-bit driver does: lines set up, E high 1 us, E low, then the
// driver's wait after each nibble.
class CPinHost {
public:
    explicit CPinHost(CParallelBus& bus) : m_bus(bus) {}

    void Wait(std::uint64_t ns) { m_timeNs += ns; }
    void Nibble(bool rs, std::uint8_t nibble, std::uint64_t waitNs) {
        Set(BusLine::RS, rs);
        for (unsigned bit = 0; bit < 4; ++bit) {
            Set(DataLine(4 + bit), ((static_cast<unsigned>(nibble) >> bit) & 1U) != 0);
        }
        Wait(1 * kUs);
        Set(BusLine::E, true);
        Wait(1 * kUs);
        Set(BusLine::E, false);
        Wait(waitNs);
    }
    void Byte(bool rs, std::uint8_t value, std::uint64_t waitNs) {
        Nibble(rs, static_cast<std::uint8_t>(value >> 4U), 1 * kUs);
        Nibble(rs, static_cast<std::uint8_t>(value & 0x0FU), waitNs);
    }
    // The usual 4-bit initialisation by instruction, with the given power-on wait and pace.
    void Begin(std::uint64_t powerOnWaitNs, std::uint64_t paceNs) {
        Wait(powerOnWaitNs);
        Nibble(false, 0x3, 4'500 * kUs);
        Nibble(false, 0x3, 4'500 * kUs);
        Nibble(false, 0x3, 150 * kUs);
        Nibble(false, 0x2, paceNs);
        Byte(false, 0x28, paceNs);
        Byte(false, 0x0C, paceNs);
        Byte(false, 0x01, 2'000 * kUs);
        Byte(false, 0x06, paceNs);
    }
    void Print(const char* text, std::uint64_t paceNs) {
        for (const char* c = text; *c != 0; ++c) {
            Byte(true, static_cast<std::uint8_t>(*c), paceNs);
        }
    }

private:
    // The host knows its own pins; the bus applies an instant's changes only once a later one comes.
    void Set(BusLine line, bool level) {
        bool& now = m_levels[static_cast<std::size_t>(line)];
        if (now != level) {
            now = level;
            m_bus.Change({m_timeNs, line, level});
        }
    }

    CParallelBus& m_bus;
    std::array<bool, kBusLineCount> m_levels{};
    std::uint64_t m_timeNs = 0;
};

struct CTransfers final : ITimedTransferSink {
    void OnTimedTransfer(const TimedTransfer& transfer, std::uint64_t) override { seen.push_back(transfer.transfer); }
    std::vector<BusTransfer> seen;
};

struct HostCase {
    const char* name;
    std::uint64_t powerOnWaitNs;
    std::uint64_t paceNs;
    std::uint64_t powerOnFindings;
    std::uint64_t busyFindings;
};

void PrintTo(const HostCase& hostCase, std::ostream* out) {
    *out << hostCase.name;
}

class PinHostTable : public ::testing::TestWithParam<HostCase> {};

TEST_P(PinHostTable, ChecksAFourBitHostFromItsPins) {
    const HostCase& hostCase = GetParam();
    CTransfers transfers;
    CTimingChecker checker({}, &transfers);
    CParallelBus bus({false, false}, checker);
    CPinHost host(bus);
    host.Begin(hostCase.powerOnWaitNs, hostCase.paceNs);
    host.Print("hello, world!", hostCase.paceNs);
    bus.Flush();
    EXPECT_EQ(transfers.seen.size(), 4U + 4U + 13U) << "four init nibbles, four instructions, thirteen characters";
    EXPECT_EQ(transfers.seen.back(), (BusTransfer{true, false, '!'}));
    EXPECT_EQ(checker.Count(TimingRule::PowerOnWait), hostCase.powerOnFindings);
    EXPECT_EQ(checker.Count(TimingRule::WhileBusy), hostCase.busyFindings);
    EXPECT_EQ(checker.Total(), hostCase.powerOnFindings + hostCase.busyFindings) << checker.Summary();
}

INSTANTIATE_TEST_SUITE_P(Cases, PinHostTable,
                         ::testing::Values(HostCase{"well_paced", 50'000 * kUs, 100 * kUs, 0, 0},
                                           HostCase{"overflowed_power_on_wait", 1'000 * kUs, 100 * kUs, 1, 0},
                                           // every transfer after the 4-bit function set but the one after the clear
                                           HostCase{"no_wait_after_each_byte", 50'000 * kUs, 1 * kUs, 0, 16}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
