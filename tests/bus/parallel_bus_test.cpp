// Pin changes to cycles: what is latched at E's fall, the set-up instants, the holds after, on
// every wiring, and changes that share a timestamp.
#include "bus/parallel_bus.h"
#include "cycle_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using L = BusLine;

struct PinCase {
    const char* name;
    CParallelBus::Wiring wiring;
    std::vector<LineChange> changes;
    std::vector<BusEvent> expected;
    bool presetEHigh = false;
};

void PrintTo(const PinCase& pinCase, std::ostream* out) {
    *out << pinCase.name;
}

std::string Show(const BusEvent& event) {
    if (const auto* cycle = std::get_if<BusCycle>(&event)) {
        return "cycle rs=" + std::to_string(cycle->rs) + " rw=" + std::to_string(cycle->rw) +
               " data=" + std::to_string(cycle->dataLines) + " rise=" + std::to_string(cycle->eRiseNs) +
               " fall=" + std::to_string(cycle->eFallNs) + " addressSet=" + std::to_string(cycle->addressSetNs) +
               " dataSet=" + std::to_string(cycle->dataSetNs);
    }
    const auto& hold = std::get<BusHold>(event);
    return std::string(hold.address ? "address" : "data") + " hold " + std::to_string(hold.holdNs);
}

std::vector<std::string> Shown(const std::vector<BusEvent>& events) {
    std::vector<std::string> shown;
    for (const BusEvent& event : events) {
        shown.push_back(Show(event));
    }
    return shown;
}

class ParallelBusTable : public ::testing::TestWithParam<PinCase> {};

TEST_P(ParallelBusTable, MakesCyclesAndHolds) {
    CCycleRecorder recorder;
    CParallelBus bus(GetParam().wiring, recorder);
    if (GetParam().presetEHigh) {
        bus.Preset(L::E, true);
    }
    for (const LineChange& change : GetParam().changes) {
        bus.Change(change);
    }
    bus.Flush();
    EXPECT_EQ(Shown(recorder.events), Shown(GetParam().expected));
}

constexpr CParallelBus::Wiring kFourBit{true, false};
constexpr CParallelBus::Wiring kEightBit{true, true};
constexpr CParallelBus::Wiring kNoRw{false, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelBusTable,
    ::testing::Values(
        PinCase{"four_bit_write_with_set_up_and_holds",
                kFourBit,
                {{0, L::RS, true},
                 {10, L::D4, true},
                 {10, L::D7, true},
                 {100, L::E, true},
                 {400, L::E, false},
                 {420, L::D7, false},
                 {450, L::RS, false},
                 {460, L::D4, false}},
                {BusCycle{true, false, 0x90, 100, 400, 0, 10}, BusHold{false, 20}, BusHold{true, 50}}},
        PinCase{"four_bit_ignores_d0_to_d3",
                kFourBit,
                {{10, L::D0, true},
                 {20, L::D3, true},
                 {30, L::D5, true},
                 {100, L::E, true},
                 {400, L::E, false},
                 {500, L::D1, false}},
                {BusCycle{false, false, 0x20, 100, 400, 0, 30}}},
        PinCase{"eight_bit_latches_all_data_lines",
                kEightBit,
                {{10, L::D0, true},
                 {20, L::D3, true},
                 {30, L::D7, true},
                 {100, L::E, true},
                 {400, L::E, false},
                 {405, L::D0, false}},
                {BusCycle{false, false, 0x89, 100, 400, 0, 30}, BusHold{false, 5}}},
        PinCase{"changes_at_the_fall_latch_old_levels_and_hold_zero",
                kFourBit,
                {{10, L::D4, true}, {100, L::E, true}, {400, L::D4, false}, {400, L::RS, true}, {400, L::E, false}},
                {BusCycle{false, false, 0x10, 100, 400, 0, 10}, BusHold{true, 0}, BusHold{false, 0}}},
        PinCase{"changes_at_the_rise_count_with_no_set_up",
                kFourBit,
                {{100, L::E, true}, {100, L::RS, true}, {100, L::D6, true}, {400, L::E, false}},
                {BusCycle{true, false, 0x40, 100, 400, 100, 100}}},
        PinCase{"address_change_while_e_is_high_lies_after_the_rise",
                kFourBit,
                {{100, L::E, true}, {250, L::RW, true}, {400, L::E, false}},
                {BusCycle{false, true, 0, 100, 400, 250, 0}}},
        PinCase{"rw_not_wired_reads_low",
                kNoRw,
                {{10, L::RW, true}, {20, L::RS, true}, {100, L::E, true}, {400, L::E, false}, {410, L::RW, false}},
                {BusCycle{true, false, 0, 100, 400, 20, 0}}},
        PinCase{"no_hold_once_the_next_cycle_began",
                kFourBit,
                {{100, L::E, true}, {400, L::E, false}, {1000, L::E, true}, {1100, L::D5, true}, {1300, L::E, false}},
                {BusCycle{false, false, 0, 100, 400, 0, 0}, BusCycle{false, false, 0x20, 1000, 1300, 0, 1100}}},
        PinCase{"a_glitch_within_one_instant_is_no_edge",
                kFourBit,
                {{100, L::E, true}, {200, L::E, false}, {200, L::E, true}, {400, L::E, false}},
                {BusCycle{false, false, 0, 100, 400, 0, 0}}},
        PinCase{"e_found_high_falls_without_a_cycle",
                kFourBit,
                {{50, L::E, false}, {100, L::E, true}, {400, L::E, false}},
                {BusCycle{false, false, 0, 100, 400, 0, 0}},
                true},
        PinCase{"a_late_change_is_taken_at_the_time_reached",
                kFourBit,
                {{100, L::E, true}, {400, L::E, false}, {300, L::D4, true}},
                {BusCycle{false, false, 0, 100, 400, 0, 0}, BusHold{false, 0}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ParallelBus, HoldsAnInstantUntilALaterOneOrFlush) {
    CCycleRecorder recorder;
    CParallelBus bus({}, recorder);
    bus.Change({100, L::E, true});
    bus.Change({400, L::E, false});
    EXPECT_TRUE(bus.Level(L::E)) << "the fall waits for the rest of its instant";
    EXPECT_TRUE(recorder.events.empty());
    bus.Flush();
    EXPECT_FALSE(bus.Level(L::E));
    ASSERT_EQ(recorder.events.size(), 1U);
    bus.Flush();
    EXPECT_EQ(recorder.events.size(), 1U) << "nothing is applied twice";
}

TEST(ParallelBus, WiringSaysWhichLinesExist) {
    CCycleRecorder recorder;
    const CParallelBus fourBit({false, false}, recorder);
    EXPECT_FALSE(fourBit.IsWired(L::RW));
    EXPECT_FALSE(fourBit.IsWired(L::D3));
    EXPECT_TRUE(fourBit.IsWired(L::D4));
    const CParallelBus eightBit({true, true}, recorder);
    EXPECT_TRUE(eightBit.IsWired(L::RW));
    EXPECT_TRUE(eightBit.IsWired(L::D0));
}

TEST(CycleSplitter, BothSinksSeeEverythingInOrder) {
    CCycleRecorder first;
    CCycleRecorder second;
    CCycleSplitter splitter(first, second);
    CParallelBus bus({}, splitter);
    for (const LineChange& change :
         std::vector<LineChange>{{100, L::E, true}, {400, L::E, false}, {450, L::D7, true}, {460, L::RS, true}}) {
        bus.Change(change);
    }
    bus.Flush();
    const std::vector<std::string> expected = {"cycle rs=0 rw=0 data=0 rise=100 fall=400 addressSet=0 dataSet=0",
                                               "data hold 50", "address hold 60"};
    EXPECT_EQ(Shown(first.events), expected);
    EXPECT_EQ(Shown(second.events), expected);
}

} // namespace
