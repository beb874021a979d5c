#pragma once
// The HD44780U datasheet's timing rules: the bus timing characteristics (write operation), the
// instructions' execution times and the waits of the initialisation by instruction, with the
// settings a source gives them and the findings the checker makes.

#include "bus/hd44780.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TimingSettings {
    std::uint32_t oscillatorHz = 270000; // execution times scale by 270 kHz / this
    bool lowVoltage = false;             // the 2.7-4.5 V limits instead of the 4.5-5.5 V ones
    // When power came on, by the source's clock; none: the capture began mid-session, so there
    // are no power-on or initialisation waits to check.
    std::optional<std::uint64_t> powerOnNs = 0;
    std::uint64_t resolutionNs = 0; // a sampled source's period: shorter limits cannot be judged
};

enum class TimingRule : std::uint8_t {
    WhileBusy,
    EnablePulseWidth,
    EnableCycleTime,
    AddressSetup,
    AddressHold,
    DataSetup,
    DataHold,
    PowerOnWait,
    InitialisationWait,
};
inline constexpr std::size_t kTimingRuleCount = 9;

struct TimingFinding {
    std::uint64_t timeNs = 0;        // the instant the rule was broken at
    std::uint64_t transferIndex = 0; // the transfer it belongs to, counted since the capture began
    TimingRule rule = TimingRule::WhileBusy;
    std::uint64_t measuredNs = 0;
    std::uint64_t limitNs = 0; // the least the datasheet allows

    bool operator==(const TimingFinding&) const = default;
};

// "written while busy", "E pulse width"...
std::string_view RuleName(TimingRule rule);
// One line a person reads: "1.234567 s, transfer 42: E pulse width 200 ns, needs at least 230 ns
// (30 ns short)".
std::string DescribeFinding(const TimingFinding& finding);
// The same without the time and transfer, for a row that shows them already.
std::string FindingText(const TimingFinding& finding);

namespace hd44780 {

// Bus timing characteristics, write operation (the read operation's are the module's to meet).
struct BusLimits {
    std::uint64_t enableCycleNs;  // tcycE
    std::uint64_t enablePulseNs;  // PWEH
    std::uint64_t addressSetupNs; // tAS
    std::uint64_t addressHoldNs;  // tAH
    std::uint64_t dataSetupNs;    // tDSW
    std::uint64_t dataHoldNs;     // tH
};

constexpr BusLimits Limits(bool lowVoltage) {
    return lowVoltage ? BusLimits{1000, 450, 60, 20, 195, 10} : BusLimits{500, 230, 40, 10, 80, 10};
}

// Initialisation by instruction: after power-on before the first function set (more than 15 ms
// once VCC reaches 4.5 V, more than 40 ms once it reaches 2.7 V), after the first (more than
// 4.1 ms) and after the second (more than 100 us).
constexpr std::uint64_t PowerOnWaitNs(bool lowVoltage) {
    return lowVoltage ? 40'000'000 : 15'000'000;
}
inline constexpr std::uint64_t kSecondFunctionSetWaitNs = 4'100'000;
inline constexpr std::uint64_t kThirdFunctionSetWaitNs = 100'000;

// How long the controller stays busy after a transfer, at fOSC 270 kHz: clear display and return
// home 1.52 ms, the other instructions 37 us, data writes and reads 37 us plus 4 us (tADD, the
// address counter's update), the busy flag read none; times scale by 270 kHz / oscillatorHz.
// 0x00 is no instruction of the table; we give it none.
std::uint64_t ExecutionTimeNs(const Instruction& instruction, std::uint32_t oscillatorHz);

} // namespace hd44780
