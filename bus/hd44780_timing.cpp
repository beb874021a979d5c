#include "bus/hd44780_timing.h"

#include <array>
#include <cstdio>

namespace {

// "230 ns", "37.000 us", "1.520 ms": exact below 10 us, where the bus limits lie.
std::string Duration(std::uint64_t ns) {
    std::array<char, 40> text{};
    if (ns < 10'000) {
        std::snprintf(text.data(), text.size(), "%llu ns", static_cast<unsigned long long>(ns));
    } else if (ns < 1'000'000) {
        std::snprintf(text.data(), text.size(), "%.3f us", static_cast<double>(ns) / 1e3);
    } else {
        std::snprintf(text.data(), text.size(), "%.3f ms", static_cast<double>(ns) / 1e6);
    }
    return text.data();
}

std::string Seconds(std::uint64_t ns) {
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%llu.%06llu s", static_cast<unsigned long long>(ns / 1'000'000'000),
                  static_cast<unsigned long long>(ns % 1'000'000'000 / 1'000));
    return text.data();
}

} // namespace

std::string_view RuleName(TimingRule rule) {
    switch (rule) {
    case TimingRule::WhileBusy:
        return "transfer while busy";
    case TimingRule::EnablePulseWidth:
        return "E pulse width";
    case TimingRule::EnableCycleTime:
        return "E cycle time";
    case TimingRule::AddressSetup:
        return "address set-up";
    case TimingRule::AddressHold:
        return "address hold";
    case TimingRule::DataSetup:
        return "data set-up";
    case TimingRule::DataHold:
        return "data hold";
    case TimingRule::PowerOnWait:
        return "power-on wait";
    case TimingRule::InitialisationWait:
        return "initialisation wait";
    }
    return "timing";
}

std::string FindingText(const TimingFinding& finding) {
    const std::uint64_t shortBy = finding.limitNs > finding.measuredNs ? finding.limitNs - finding.measuredNs : 0;
    return std::string(RuleName(finding.rule)) + " " + Duration(finding.measuredNs) + ", needs at least " +
           Duration(finding.limitNs) + " (" + Duration(shortBy) + " short)";
}

std::string DescribeFinding(const TimingFinding& finding) {
    return Seconds(finding.timeNs) + ", transfer " + std::to_string(finding.transferIndex) + ": " +
           FindingText(finding);
}

namespace hd44780 {

namespace {

constexpr std::uint32_t kNominalOscillatorHz = 270'000;
constexpr std::uint64_t kClearOrHomeNs = 1'520'000;
constexpr std::uint64_t kInstructionNs = 37'000;
constexpr std::uint64_t kAddressUpdateNs = 4'000; // tADD, after a data write or read

std::uint64_t NominalNs(Kind kind) {
    switch (kind) {
    case Kind::None:
    case Kind::ReadBusyFlagAndAddress:
        return 0;
    case Kind::ClearDisplay:
    case Kind::ReturnHome:
        return kClearOrHomeNs;
    case Kind::WriteData:
    case Kind::ReadData:
        return kInstructionNs + kAddressUpdateNs;
    default:
        return kInstructionNs;
    }
}

} // namespace

std::uint64_t ExecutionTimeNs(const Instruction& instruction, std::uint32_t oscillatorHz) {
    const std::uint64_t hz = oscillatorHz == 0 ? kNominalOscillatorHz : oscillatorHz;
    // Rounded up: a slower oscillator never makes the limit shorter than the datasheet's.
    return (NominalNs(instruction.kind) * kNominalOscillatorHz + hz - 1) / hz;
}

} // namespace hd44780
