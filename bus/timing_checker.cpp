#include "bus/timing_checker.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr std::size_t kSummaryFindings = 5;

std::uint64_t Since(std::uint64_t fromNs, std::uint64_t toNs) {
    return toNs > fromNs ? toNs - fromNs : 0;
}

} // namespace

CTimingChecker::CTimingChecker(TimingSettings settings, ITimedTransferSink* next, ITimingFindingSink* listener)
    : m_settings(settings), m_limits(hd44780::Limits(settings.lowVoltage)), m_next(next), m_listener(listener) {}

void CTimingChecker::Restart() {
    m_assembler.Restart();
    m_findings.clear();
    m_counts.fill(0);
    m_doubtful = 0;
    m_lastCycle.reset();
    m_lastCycleIndex = 0;
    m_firstOfPair.reset();
    m_busyFromNs.reset();
    m_busyForNs = 0;
    m_poweredOn = false;
    m_initialisationStep = 0;
}

std::uint64_t CTimingChecker::Total() const {
    return std::accumulate(m_counts.begin(), m_counts.end(), std::uint64_t{0});
}

void CTimingChecker::OnCycle(const BusCycle& cycle) {
    const std::uint64_t index = m_assembler.Count(); // the transfer this cycle is part of
    CheckCycle(cycle, index);
    if (!m_assembler.HasPendingNibble()) {
        m_firstOfPair = cycle;
    }
    m_lastCycle = cycle;
    m_lastCycleIndex = index;
    m_assembler.OnCycle(cycle);
}

void CTimingChecker::CheckCycle(const BusCycle& cycle, std::uint64_t index) {
    Judge(TimingRule::EnablePulseWidth, cycle.eFallNs, Since(cycle.eRiseNs, cycle.eFallNs), m_limits.enablePulseNs,
          index);
    if (m_lastCycle) {
        Judge(TimingRule::EnableCycleTime, cycle.eRiseNs, Since(m_lastCycle->eRiseNs, cycle.eRiseNs),
              m_limits.enableCycleNs, index);
    }
    Judge(TimingRule::AddressSetup, cycle.eRiseNs, Since(cycle.addressSetNs, cycle.eRiseNs), m_limits.addressSetupNs,
          index);
    if (!cycle.rw) {
        Judge(TimingRule::DataSetup, cycle.eFallNs, Since(cycle.dataSetNs, cycle.eFallNs), m_limits.dataSetupNs, index);
    }
}

void CTimingChecker::OnHold(const BusHold& hold) {
    if (!m_lastCycle || (!hold.address && m_lastCycle->rw)) {
        return; // on a read the module drives the data lines
    }
    const TimingRule rule = hold.address ? TimingRule::AddressHold : TimingRule::DataHold;
    const std::uint64_t limit = hold.address ? m_limits.addressHoldNs : m_limits.dataHoldNs;
    Judge(rule, m_lastCycle->eFallNs + hold.holdNs, hold.holdNs, limit, m_lastCycleIndex);
}

void CTimingChecker::OnTimedTransfer(const TimedTransfer& transfer, std::uint64_t index) {
    const hd44780::Instruction instruction = hd44780::Decode(transfer.transfer);
    if (instruction.kind != hd44780::Kind::ReadBusyFlagAndAddress && m_firstOfPair) {
        CheckTransferStart(m_firstOfPair->eFallNs, instruction, index);
        m_busyFromNs = transfer.timeNs;
        m_busyForNs = hd44780::ExecutionTimeNs(instruction, m_settings.oscillatorHz);
    }
    if (m_next != nullptr) {
        m_next->OnTimedTransfer(transfer, index);
    }
}

// The rules that judge when a transfer began: the power-on wait, the initialisation waits, busy.
void CTimingChecker::CheckTransferStart(std::uint64_t atNs, const hd44780::Instruction& instruction,
                                        std::uint64_t index) {
    if (m_settings.powerOnNs && !m_poweredOn) {
        m_poweredOn = true;
        Judge(TimingRule::PowerOnWait, atNs, Since(*m_settings.powerOnNs, atNs),
              hd44780::PowerOnWaitNs(m_settings.lowVoltage), index);
    }
    if (CheckInitialisation(atNs, instruction, index)) {
        return;
    }
    if (m_busyFromNs) {
        Judge(TimingRule::WhileBusy, atNs, Since(*m_busyFromNs, atNs), m_busyForNs, index);
    }
}

// True when the transfer was one of the initialisation's later function sets, whose waits replace
// the busy rule.
bool CTimingChecker::CheckInitialisation(std::uint64_t atNs, const hd44780::Instruction& instruction,
                                         std::uint64_t index) {
    if (!m_settings.powerOnNs || m_initialisationStep < 0) {
        return false;
    }
    if (instruction.kind != hd44780::Kind::FunctionSet || !instruction.EightBit()) {
        m_initialisationStep = -1;
        return false;
    }
    ++m_initialisationStep;
    if (m_initialisationStep == 1 || !m_busyFromNs) {
        return false;
    }
    // Busy runs from the previous function set's fall: busy-flag reads between do not move it.
    const std::uint64_t sinceLast = Since(*m_busyFromNs, atNs);
    const bool second = m_initialisationStep == 2;
    Judge(TimingRule::InitialisationWait, atNs, sinceLast,
          second ? hd44780::kSecondFunctionSetWaitNs : hd44780::kThirdFunctionSetWaitNs, index);
    if (!second) {
        m_initialisationStep = -1; // the busy flag can be read from here on
    }
    return true;
}

void CTimingChecker::Judge(TimingRule rule, std::uint64_t atNs, std::uint64_t measuredNs, std::uint64_t limitNs,
                           std::uint64_t index) {
    if (measuredNs >= limitNs) {
        return;
    }
    const std::uint64_t resolution = m_settings.resolutionNs;
    if (resolution > 0 && measuredNs + resolution > limitNs) {
        ++m_doubtful; // the true interval may have met the limit
        return;
    }
    const TimingFinding finding{atNs, index, rule, measuredNs, limitNs};
    ++m_counts[static_cast<std::size_t>(rule)];
    if (m_findings.size() < kKeptFindings) {
        m_findings.push_back(finding);
    }
    if (m_listener != nullptr) {
        m_listener->OnFinding(finding);
    }
}

std::string CTimingChecker::Summary() const {
    const std::uint64_t total = Total();
    std::string text = "Timing: " + std::to_string(total) + (total == 1 ? " finding in " : " findings in ") +
                       std::to_string(Transfers()) + " transfers (" + std::to_string(m_settings.oscillatorHz) +
                       " Hz oscillator, " + (m_settings.lowVoltage ? "2.7-4.5 V" : "4.5-5.5 V") + " limits)\n";
    for (std::size_t rule = 0; rule < kTimingRuleCount; ++rule) {
        text +=
            "  " + std::string(RuleName(static_cast<TimingRule>(rule))) + ": " + std::to_string(m_counts[rule]) + "\n";
    }
    text += NotJudged();
    const std::size_t shown = std::min(m_findings.size(), kSummaryFindings);
    if (shown > 0) {
        text += "First findings:\n";
    }
    for (std::size_t index = 0; index < shown; ++index) {
        text += "  " + DescribeFinding(m_findings[index]) + "\n";
    }
    return text;
}

// What the source's resolution hid: rules whose limit is shorter than it, and close cases.
std::string CTimingChecker::NotJudged() const {
    const std::uint64_t resolution = m_settings.resolutionNs;
    if (resolution == 0) {
        return {};
    }
    const std::pair<TimingRule, std::uint64_t> limits[] = {
        {TimingRule::EnablePulseWidth, m_limits.enablePulseNs}, {TimingRule::EnableCycleTime, m_limits.enableCycleNs},
        {TimingRule::AddressSetup, m_limits.addressSetupNs},    {TimingRule::AddressHold, m_limits.addressHoldNs},
        {TimingRule::DataSetup, m_limits.dataSetupNs},          {TimingRule::DataHold, m_limits.dataHoldNs},
    };
    std::string rules;
    for (const auto& [rule, limit] : limits) {
        if (limit < resolution) {
            rules += (rules.empty() ? "" : ", ") + std::string(RuleName(rule)) + " (" + std::to_string(limit) + " ns)";
        }
    }
    std::string text;
    if (!rules.empty()) {
        text += "  Not judged, shorter than the " + std::to_string(resolution) + " ns resolution: " + rules + "\n";
    }
    text += "  Not reported, too close to a limit to tell at this resolution: " + std::to_string(m_doubtful) + "\n";
    return text;
}
