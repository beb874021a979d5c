// The datasheet's timing rules: each caught when broken by a little and passed when met exactly,
// at both supply ranges; busy after each instruction; the initialisation's waits; and what a
// source's resolution cannot tell.
#include "bus/parallel_bus.h"
#include "bus/timing_checker.h"
#include "cycle_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Rule = TimingRule;

// A write cycle that meets every rule by a wide margin, its E rising at riseNs.
BusCycle Write(std::uint64_t riseNs, bool rs, std::uint8_t data) {
    return {rs, false, data, riseNs, riseNs + 1000, riseNs - 1000, riseNs};
}

constexpr std::uint64_t kFirstRise = 10'000;
constexpr std::uint64_t kSecondRise = 110'000; // well after the first data write's 41 us

// Two data writes with holds after the first: the base every bus rule case changes a little.
std::vector<BusEvent> TwoWrites() {
    return {Write(kFirstRise, true, 0x41), BusHold{true, 500}, BusHold{false, 500}, Write(kSecondRise, true, 0x42)};
}

struct RuleCase {
    const char* name;
    bool lowVoltage;
    std::function<void(std::vector<BusEvent>&)> change;
    std::optional<Rule> rule; // none: the change meets the limit exactly
    std::uint64_t measuredNs = 0;
    std::uint64_t limitNs = 0;
};

void PrintTo(const RuleCase& ruleCase, std::ostream* out) {
    *out << ruleCase.name;
}

BusCycle& Second(std::vector<BusEvent>& events) {
    return std::get<BusCycle>(events[3]);
}

void Feed(CTimingChecker& checker, const std::vector<BusEvent>& events) {
    for (const BusEvent& event : events) {
        if (const auto* cycle = std::get_if<BusCycle>(&event)) {
            checker.OnCycle(*cycle);
        } else {
            checker.OnHold(std::get<BusHold>(event));
        }
    }
}

std::function<void(std::vector<BusEvent>&)> PulseWidth(std::uint64_t ns) {
    return [ns](auto& events) { Second(events).eFallNs = Second(events).eRiseNs + ns; };
}
// The second cycle a busy-flag read (allowed while busy) whose E rises ns after the first's; each
// pulse as wide as given, the address changing just after the first's hold.
std::function<void(std::vector<BusEvent>&)> CycleTime(std::uint64_t ns, std::uint64_t pulseNs) {
    return [ns, pulseNs](auto& events) {
        BusCycle& first = std::get<BusCycle>(events[0]);
        first.eFallNs = first.eRiseNs + pulseNs;
        const BusCycle read{false, true, 0x00, kFirstRise + ns, kFirstRise + ns + pulseNs, first.eFallNs + 20, 0};
        events = {first, read};
    };
}
std::function<void(std::vector<BusEvent>&)> AddressSetup(std::uint64_t ns) {
    return [ns](auto& events) { Second(events).addressSetNs = Second(events).eRiseNs - ns; };
}
std::function<void(std::vector<BusEvent>&)> DataSetup(std::uint64_t ns) {
    return [ns](auto& events) { Second(events).dataSetNs = Second(events).eFallNs - ns; };
}
std::function<void(std::vector<BusEvent>&)> Hold(bool address, std::uint64_t ns) {
    return [address, ns](auto& events) { events[address ? 1 : 2] = BusHold{address, ns}; };
}

class RuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTable, CatchesALittleAndPassesTheLimit) {
    const RuleCase& ruleCase = GetParam();
    std::vector<BusEvent> events = TwoWrites();
    ruleCase.change(events);
    CTimingChecker checker({270000, ruleCase.lowVoltage, std::nullopt, 0});
    Feed(checker, events);
    if (!ruleCase.rule) {
        EXPECT_TRUE(checker.Findings().empty()) << DescribeFinding(checker.Findings().front());
        return;
    }
    ASSERT_EQ(checker.Findings().size(), 1U);
    const TimingFinding& finding = checker.Findings().front();
    EXPECT_EQ(finding.rule, *ruleCase.rule);
    EXPECT_EQ(finding.measuredNs, ruleCase.measuredNs);
    EXPECT_EQ(finding.limitNs, ruleCase.limitNs);
    EXPECT_EQ(checker.Count(*ruleCase.rule), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleTable,
    ::testing::Values(RuleCase{"pulse_width_short", false, PulseWidth(229), Rule::EnablePulseWidth, 229, 230},
                      RuleCase{"pulse_width_met", false, PulseWidth(230), std::nullopt},
                      RuleCase{"pulse_width_short_low_voltage", true, PulseWidth(449), Rule::EnablePulseWidth, 449, 450},
                      RuleCase{"pulse_width_met_low_voltage", true, PulseWidth(450), std::nullopt},
                      RuleCase{"cycle_time_short", false, CycleTime(499, 230), Rule::EnableCycleTime, 499, 500},
                      RuleCase{"cycle_time_met", false, CycleTime(500, 230), std::nullopt},
                      RuleCase{"cycle_time_short_low_voltage", true, CycleTime(999, 450), Rule::EnableCycleTime, 999, 1000},
                      RuleCase{"cycle_time_met_low_voltage", true, CycleTime(1000, 450), std::nullopt},
                      RuleCase{"address_setup_short", false, AddressSetup(39), Rule::AddressSetup, 39, 40},
                      RuleCase{"address_setup_met", false, AddressSetup(40), std::nullopt},
                      RuleCase{"address_setup_short_low_voltage", true, AddressSetup(59), Rule::AddressSetup, 59, 60},
                      RuleCase{"address_set_while_e_high_is_none", false,
                               [](auto& events) { Second(events).addressSetNs = Second(events).eRiseNs + 100; },
                               Rule::AddressSetup, 0, 40},
                      RuleCase{"address_hold_short", false, Hold(true, 9), Rule::AddressHold, 9, 10},
                      RuleCase{"address_hold_met", false, Hold(true, 10), std::nullopt},
                      RuleCase{"address_hold_short_low_voltage", true, Hold(true, 19), Rule::AddressHold, 19, 20},
                      RuleCase{"address_hold_met_low_voltage", true, Hold(true, 20), std::nullopt},
                      RuleCase{"data_setup_short", false, DataSetup(79), Rule::DataSetup, 79, 80},
                      RuleCase{"data_setup_met", false, DataSetup(80), std::nullopt},
                      RuleCase{"data_setup_short_low_voltage", true, DataSetup(194), Rule::DataSetup, 194, 195},
                      RuleCase{"data_setup_met_low_voltage", true, DataSetup(195), std::nullopt},
                      RuleCase{"data_hold_short", false, Hold(false, 9), Rule::DataHold, 9, 10},
                      RuleCase{"data_hold_met", false, Hold(false, 10), std::nullopt},
                      RuleCase{"data_hold_short_low_voltage", true, Hold(false, 9), Rule::DataHold, 9, 10},
                      RuleCase{"read_data_lines_are_the_modules", false,
                               [](auto& events) {
                                   std::get<BusCycle>(events[0]).rw = true;
                                   events[2] = BusHold{false, 0};
                                   Second(events).rw = true;
                                   Second(events).dataSetNs = Second(events).eFallNs;
                               },
                               std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// Busy: the next transfer's first E fall against the previous transfer's last E fall.
struct BusyCase {
    const char* name;
    std::uint8_t first; // an instruction (RS 0) or, with firstIsData, a data byte
    bool firstIsData;
    std::uint32_t oscillatorHz;
    std::uint64_t gapNs;                  // from the first's E fall to the next's E fall
    std::optional<std::uint64_t> limitNs; // none: no finding
};

void PrintTo(const BusyCase& busyCase, std::ostream* out) {
    *out << busyCase.name;
}

class BusyTable : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyTable, JudgesTheNextTransferAgainstTheExecutionTime) {
    const BusyCase& busyCase = GetParam();
    CTimingChecker checker({busyCase.oscillatorHz, false, std::nullopt, 0});
    const BusCycle first = Write(kFirstRise, busyCase.firstIsData, busyCase.first);
    checker.OnCycle(first);
    checker.OnCycle(Write(first.eFallNs + busyCase.gapNs - 1000, true, 0x41));
    if (!busyCase.limitNs) {
        EXPECT_TRUE(checker.Findings().empty());
        return;
    }
    ASSERT_EQ(checker.Findings().size(), 1U);
    EXPECT_EQ(checker.Findings().front(),
              (TimingFinding{first.eFallNs + busyCase.gapNs, 1, Rule::WhileBusy, busyCase.gapNs, *busyCase.limitNs}));
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyTable,
                         ::testing::Values(BusyCase{"data_write_short", 0x41, true, 270000, 40'999, 41'000},
                                           BusyCase{"data_write_met", 0x41, true, 270000, 41'000, std::nullopt},
                                           BusyCase{"instruction_short", 0x0C, false, 270000, 36'999, 37'000},
                                           BusyCase{"instruction_met", 0x0C, false, 270000, 37'000, std::nullopt},
                                           BusyCase{"clear_display_short", 0x01, false, 270000, 1'519'999, 1'520'000},
                                           BusyCase{"clear_display_met", 0x01, false, 270000, 1'520'000, std::nullopt},
                                           BusyCase{"return_home_short", 0x02, false, 270000, 1'000'000, 1'520'000},
                                           BusyCase{"slow_oscillator_scales_up", 0x0C, false, 250000, 39'000, 39'960},
                                           BusyCase{"fast_oscillator_scales_down", 0x0C, false, 350000, 29'000,
                                                    std::nullopt}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TimingChecker, BusyFlagReadsAreAllowedAndLeaveBusyAsItWas) {
    CTimingChecker checker({270000, false, std::nullopt, 0});
    checker.OnCycle(Write(kFirstRise, false, 0x01)); // clear display: 1.52 ms
    const std::uint64_t busyFrom = kFirstRise + 1000;
    for (std::uint64_t at = busyFrom + 2000; at < busyFrom + 1'500'000; at += 100'000) {
        BusCycle read = Write(at, false, 0x80);
        read.rw = true;
        checker.OnCycle(read);
    }
    EXPECT_TRUE(checker.Findings().empty()) << DescribeFinding(checker.Findings().front());
    checker.OnCycle(Write(busyFrom + 1'510'000 - 1000, true, 0x41));
    ASSERT_EQ(checker.Findings().size(), 1U);
    EXPECT_EQ(checker.Findings().front().measuredNs, 1'510'000U) << "busy still runs from the clear";
    EXPECT_EQ(checker.Findings().front().transferIndex, 16U);
}

TEST(TimingChecker, FourBitTransfersAreJudgedAtTheirFirstNibble) {
    CTimingChecker checker({270000, false, std::nullopt, 0});
    checker.OnCycle(Write(10'000, false, 0x20)); // function set 4-bit: 37 us from its fall, 11'000
    checker.OnCycle(Write(46'000, true, 0x40));  // first nibble falls at 47'000: 36 us, too early
    checker.OnCycle(Write(60'000, true, 0x10));  // the second nibble would have been in time
    ASSERT_EQ(checker.Findings().size(), 1U);
    EXPECT_EQ(checker.Findings().front(), (TimingFinding{47'000, 1, Rule::WhileBusy, 36'000, 37'000}));
    checker.OnCycle(Write(61'000 + 41'000 - 1000, true, 0x40)); // 41 us after the pair's last fall
    checker.OnCycle(Write(130'000, true, 0x10));
    EXPECT_EQ(checker.Findings().size(), 1U);
}

// The initialisation by instruction: power-on, then three 8-bit function sets with their waits.
struct InitCase {
    const char* name;
    bool lowVoltage;
    std::optional<std::uint64_t> powerOnNs;
    std::vector<std::uint64_t> fallsNs; // the function sets' E falls, then a display control
    std::vector<TimingFinding> expected;
};

void PrintTo(const InitCase& initCase, std::ostream* out) {
    *out << initCase.name;
}

class InitTable : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitTable, JudgesThePowerOnAndInitialisationWaits) {
    const InitCase& initCase = GetParam();
    CTimingChecker checker({270000, initCase.lowVoltage, initCase.powerOnNs, 0});
    const std::vector<std::uint8_t> values = {0x30, 0x30, 0x30, 0x38, 0x0C};
    for (std::size_t i = 0; i < initCase.fallsNs.size(); ++i) {
        checker.OnCycle(Write(initCase.fallsNs[i] - 1000, false, values[i]));
    }
    EXPECT_EQ(checker.Findings(), initCase.expected);
}

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kUs = 1'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, InitTable,
    ::testing::Values(
        InitCase{"all_met", false, 0, {15 * kMs, 19'100 * kUs, 19'200 * kUs, 19'237 * kUs, 19'274 * kUs}, {}},
        InitCase{"power_on_short",
                 false,
                 0,
                 {15 * kMs - 1, 19'100 * kUs, 19'200 * kUs},
                 {{15 * kMs - 1, 0, Rule::PowerOnWait, 15 * kMs - 1, 15 * kMs}}},
        InitCase{
            "power_on_short_low_voltage", true, 0, {39 * kMs}, {{39 * kMs, 0, Rule::PowerOnWait, 39 * kMs, 40 * kMs}}},
        InitCase{"power_on_from_a_later_instant",
                 false,
                 5 * kMs,
                 {19 * kMs},
                 {{19 * kMs, 0, Rule::PowerOnWait, 14 * kMs, 15 * kMs}}},
        InitCase{"mid_session_has_no_power_on", false, std::nullopt, {1 * kMs, 1'050 * kUs, 1'100 * kUs}, {}},
        InitCase{"second_function_set_early",
                 false,
                 0,
                 {20 * kMs, 24'099 * kUs, 24'200 * kUs},
                 {{24'099 * kUs, 1, Rule::InitialisationWait, 4'099 * kUs, 4'100 * kUs}}},
        InitCase{"third_function_set_early",
                 false,
                 0,
                 {20 * kMs, 25 * kMs, 25'099 * kUs, 25'200 * kUs},
                 {{25'099 * kUs, 2, Rule::InitialisationWait, 99 * kUs, 100 * kUs}}},
        InitCase{"after_the_third_busy_rules",
                 false,
                 0,
                 {20 * kMs, 25 * kMs, 25'100 * kUs, 25'136 * kUs},
                 {{25'136 * kUs, 3, Rule::WhileBusy, 36 * kUs, 37 * kUs}}}),
    [](const auto& param) { return std::string(param.param.name); });

// A source sampled every 1 us sees each edge up to 1 us late: limits below that are never judged,
// and an interval is short only when it plus one sample is still within the limit.
TEST(TimingChecker, ResolutionHidesWhatCannotBeToldApart) {
    CTimingChecker checker({270000, false, std::nullopt, 1000});
    BusCycle first = Write(10'000, true, 0x41);
    first.eFallNs = first.eRiseNs; // E high for less than one sample
    first.dataSetNs = first.eRiseNs - 1000;
    checker.OnCycle(first);
    checker.OnHold({false, 0}); // data changed in the sample E fell in
    EXPECT_EQ(checker.Doubtful(), 2U) << "the pulse and the hold may have been long enough";
    // The next write's first E fall 40 samples after: surely less than 41 us.
    checker.OnCycle(Write(first.eFallNs + 40'000 - 1000, true, 0x42));
    ASSERT_EQ(checker.Findings().size(), 1U);
    EXPECT_EQ(checker.Findings().front().rule, Rule::WhileBusy);
    EXPECT_EQ(checker.Findings().front().measuredNs, 40'000U);
    // 39.96 us at 250 kHz: 39 samples may be 39.9 us, 40 may be 40.9: neither is sure.
    CTimingChecker slow({250000, false, std::nullopt, 1000});
    slow.OnCycle(Write(10'000, false, 0x0C));
    slow.OnCycle(Write(11'000 + 40'000 - 1000, true, 0x41));
    slow.OnCycle(Write(100'000, false, 0x0C));
    slow.OnCycle(Write(101'000 + 39'000 - 1000, true, 0x41));
    EXPECT_TRUE(slow.Findings().empty()) << DescribeFinding(slow.Findings().front());
    EXPECT_EQ(slow.Doubtful(), 1U);
    const std::string summary = checker.Summary();
    EXPECT_NE(summary.find("Not judged, shorter than the 1000 ns resolution: E pulse width (230 ns), E cycle time "
                           "(500 ns), address set-up (40 ns), address hold (10 ns), data set-up (80 ns), data hold "
                           "(10 ns)"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("too close to a limit to tell at this resolution: 2"), std::string::npos) << summary;
}

TEST(TimingChecker, SummaryCountsEachRuleAndShowsTheFirstFindings) {
    CTimingChecker checker({270000, false, std::nullopt, 0});
    for (std::uint64_t i = 0; i < 8; ++i) {
        BusCycle cycle = Write(10'000 + i * 10'000, true, 0x41); // every write 9 us after the last
        cycle.eFallNs = cycle.eRiseNs + 200;
        checker.OnCycle(cycle);
    }
    EXPECT_EQ(checker.Count(Rule::EnablePulseWidth), 8U);
    EXPECT_EQ(checker.Count(Rule::WhileBusy), 7U);
    EXPECT_EQ(checker.Total(), 15U);
    const std::string summary = checker.Summary();
    EXPECT_NE(summary.find("Timing: 15 findings in 8 transfers"), std::string::npos) << summary;
    EXPECT_NE(summary.find("  transfer while busy: 7\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("  E pulse width: 8\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("  data hold: 0\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("  0.000010 s, transfer 0: E pulse width 200 ns, needs at least 230 ns (30 ns short)\n"),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("transfer 3:"), std::string::npos) << "only the first five findings: " << summary;
    EXPECT_EQ(summary.find("Not judged"), std::string::npos) << "an exact source judges every rule";
}

TEST(TimingChecker, DescribesAFindingForAPerson) {
    EXPECT_EQ(DescribeFinding({1'234'567'891, 42, Rule::WhileBusy, 20'500, 41'000}),
              "1.234567 s, transfer 42: transfer while busy 20.500 us, needs at least 41.000 us (20.500 us short)");
    EXPECT_EQ(FindingText({0, 0, Rule::PowerOnWait, 1'000'000, 15'000'000}),
              "power-on wait 1.000 ms, needs at least 15.000 ms (14.000 ms short)");
}

struct CFindingRecorder final : ITimingFindingSink {
    void OnFinding(const TimingFinding& finding) override { seen.push_back(finding); }
    std::vector<TimingFinding> seen;
};

struct CTransferCounter final : ITimedTransferSink {
    void OnTimedTransfer(const TimedTransfer& transfer, std::uint64_t index) override {
        last = transfer;
        count = index + 1;
    }
    TimedTransfer last{};
    std::uint64_t count = 0;
};

TEST(TimingChecker, PassesTransfersOnAndRestartsClean) {
    CFindingRecorder findings;
    CTransferCounter transfers;
    CTimingChecker checker({270000, false, std::nullopt, 0}, &transfers, &findings);
    checker.OnCycle(Write(10'000, false, 0x20));
    checker.OnCycle(Write(12'000, true, 0x40)); // busy: the first nibble falls 2 us after
    checker.OnCycle(Write(14'000, true, 0x10));
    EXPECT_EQ(transfers.count, 2U);
    EXPECT_EQ(findings.seen, checker.Findings());
    ASSERT_EQ(findings.seen.size(), 1U);
    checker.Restart();
    EXPECT_TRUE(checker.Findings().empty());
    EXPECT_EQ(checker.Total(), 0U);
    checker.OnCycle(Write(16'000, true, 0x41)); // 8 bits again, index 0, no busy left over
    EXPECT_EQ(transfers.last, (TimedTransfer{{true, false, 0x41}, 17'000}));
    EXPECT_EQ(transfers.count, 1U);
    EXPECT_TRUE(checker.Findings().empty());
}

// From pins: a host that drops its data the instant E falls is caught through the hold report.
TEST(TimingChecker, CatchesAHoldViolationFromPinChanges) {
    CTimingChecker checker({270000, false, std::nullopt, 0});
    CParallelBus bus({true, false}, checker);
    const std::vector<LineChange> changes = {{0, BusLine::RS, true},     {0, BusLine::D6, true},
                                             {1000, BusLine::E, true},   {2000, BusLine::E, false},
                                             {2000, BusLine::D6, false}, {2020, BusLine::RS, false}};
    for (const LineChange& change : changes) {
        bus.Change(change);
    }
    bus.Flush();
    ASSERT_EQ(checker.Findings().size(), 1U);
    EXPECT_EQ(checker.Findings().front(), (TimingFinding{2000, 0, Rule::DataHold, 0, 10}));
}

TEST(Hd44780Timing, ExecutionTimes) {
    using hd44780::Kind;
    const std::pair<Kind, std::uint64_t> table[] = {
        {Kind::None, 0},
        {Kind::ClearDisplay, 1'520'000},
        {Kind::ReturnHome, 1'520'000},
        {Kind::EntryModeSet, 37'000},
        {Kind::DisplayControl, 37'000},
        {Kind::CursorOrDisplayShift, 37'000},
        {Kind::FunctionSet, 37'000},
        {Kind::SetCgramAddress, 37'000},
        {Kind::SetDdramAddress, 37'000},
        {Kind::ReadBusyFlagAndAddress, 0},
        {Kind::WriteData, 41'000},
        {Kind::ReadData, 41'000},
    };
    for (const auto& [kind, ns] : table) {
        EXPECT_EQ(hd44780::ExecutionTimeNs({kind, 0}, 270000), ns) << static_cast<int>(kind);
    }
    EXPECT_EQ(hd44780::ExecutionTimeNs({Kind::FunctionSet, 0}, 250000), 39'960U);
    EXPECT_EQ(hd44780::ExecutionTimeNs({Kind::ClearDisplay, 0}, 0), 1'520'000U) << "no oscillator: the usual one";
}

} // namespace
