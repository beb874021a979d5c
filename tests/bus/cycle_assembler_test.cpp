// Cycles to timed transfers: pairing by the interface width across function sets, the time of
// the last cycle, and indices from each restart.
#include "bus/cycle_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen {
    TimedTransfer transfer;
    std::uint64_t index;
    bool operator==(const Seen&) const = default;
};

class CTransferRecorder final : public ITimedTransferSink {
public:
    void OnTimedTransfer(const TimedTransfer& transfer, std::uint64_t index) override {
        seen.push_back({transfer, index});
    }
    std::vector<Seen> seen;
};

struct Cycle {
    bool rs;
    bool rw;
    std::uint8_t data;
};

struct AssemblyCase {
    const char* name;
    std::vector<Cycle> cycles; // the i-th falls at (i + 1) * 1000 ns
    std::vector<Seen> expected;
};

void PrintTo(const AssemblyCase& assemblyCase, std::ostream* out) {
    *out << assemblyCase.name;
}

constexpr std::uint64_t Fall(std::size_t cycle) {
    return (cycle + 1) * 1000;
}

Seen At(std::size_t lastCycle, std::uint64_t index, bool rs, bool rw, std::uint8_t value) {
    return {{{rs, rw, value}, Fall(lastCycle)}, index};
}

class AssemblyTable : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(AssemblyTable, PairsByTheInterfaceWidth) {
    CTransferRecorder recorder;
    CCycleAssembler assembler(recorder);
    for (std::size_t i = 0; i < GetParam().cycles.size(); ++i) {
        const Cycle& cycle = GetParam().cycles[i];
        assembler.OnCycle({cycle.rs, cycle.rw, cycle.data, Fall(i) - 500, Fall(i), 0, 0});
    }
    EXPECT_EQ(recorder.seen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssemblyTable,
    ::testing::Values(
        AssemblyCase{"eight_bit_host_one_cycle_each",
                     {{false, false, 0x38}, {true, false, 0x41}, {false, true, 0x80}},
                     {At(0, 0, false, false, 0x38), At(1, 1, true, false, 0x41), At(2, 2, false, true, 0x80)}},
        AssemblyCase{"four_bit_init_nibbles_then_pairs",
                     {{false, false, 0x30},
                      {false, false, 0x30},
                      {false, false, 0x30},
                      {false, false, 0x20},
                      {false, false, 0x20},
                      {false, false, 0x80},
                      {true, false, 0x40},
                      {true, false, 0x80}},
                     {At(0, 0, false, false, 0x30), At(1, 1, false, false, 0x30), At(2, 2, false, false, 0x30),
                      At(3, 3, false, false, 0x20), At(5, 4, false, false, 0x28), At(7, 5, true, false, 0x48)}},
        AssemblyCase{"pair_takes_rs_and_rw_from_its_first_cycle",
                     {{false, false, 0x20}, {true, true, 0xB0}, {false, false, 0x70}},
                     {At(0, 0, false, false, 0x20), At(2, 1, true, true, 0xB7)}},
        AssemblyCase{"a_four_bit_function_set_to_eight_bits_widens_from_the_next",
                     {{false, false, 0x20}, {false, false, 0x30}, {false, false, 0x80}, {true, false, 0x41}},
                     {At(0, 0, false, false, 0x20), At(2, 1, false, false, 0x38), At(3, 2, true, false, 0x41)}},
        AssemblyCase{"a_read_of_dl_changes_nothing",
                     {{false, false, 0x20}, {true, true, 0x20}, {true, true, 0x00}, {false, false, 0x40}},
                     {At(0, 0, false, false, 0x20), At(2, 1, true, true, 0x20)}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CycleAssembler, RestartGoesBackToEightBitsAndIndexZero) {
    CTransferRecorder recorder;
    CCycleAssembler assembler(recorder);
    assembler.OnCycle({false, false, 0x20, 0, 1000, 0, 0}); // 4-bit from here
    assembler.OnCycle({true, false, 0x40, 0, 2000, 0, 0});  // a pending nibble
    EXPECT_TRUE(assembler.HasPendingNibble());
    EXPECT_EQ(assembler.Count(), 1U);
    assembler.Restart();
    EXPECT_TRUE(assembler.IsEightBit());
    EXPECT_FALSE(assembler.HasPendingNibble());
    assembler.OnCycle({true, false, 0x41, 0, 3000, 0, 0});
    ASSERT_EQ(recorder.seen.size(), 2U);
    EXPECT_EQ(recorder.seen.back(), (Seen{{{true, false, 0x41}, 3000}, 0}));
}

} // namespace
