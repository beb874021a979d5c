#pragma once
// The HD44780U datasheet's timing rules as one checker over timed bus cycles. Whatever the source
// (simulated board, logic-analyser capture, timed link), it feeds cycles and holds here and gets
// findings by transfer index.
//
// Choices where the datasheet is silent:
// - Busy starts at the E fall that completes a transfer (its last cycle) and lasts the
//   instruction's execution time. The next transfer is judged at its first cycle's E fall, when the
//   controller latches its first bits; a busy-flag read (RS 0, R/W 1) is always allowed and does
//   not end or extend busy. A data read is a transfer like any other and keeps the controller busy
//   for 37 + 4 us.
// - The set-up and hold rules are judged on writes only: on a read the module drives the data
//   lines, and the host's address lines are judged as on a write. Data set-up runs from the last
//   change of a wired data line to E's fall, data hold from E's fall to the next change.
// - RS or R/W changing while E is high counts as no address set-up (0 ns).
// - E cycle time runs from one E rise to the next, across transfers and nibbles alike.
// - Power-on wait: the first transfer other than a busy-flag read is judged at its first E fall
//   against the time since power-on. Initialisation waits apply when the first transfers are
//   8-bit function sets (the initialisation by instruction): the second is judged against the
//   first and the third against the second, each from the earlier one's E fall; these replace the
//   busy rule for those two. Any other transfer ends the sequence, and nothing after it is an
//   initialisation wait. A controller that reset itself is not told apart.
// - Resolution: a sampled source sees each edge up to one period late, so a measured interval may
//   be off by nearly one period either way. A finding is reported only when the interval plus one
//   period is still within the limit; a limit shorter than the period can therefore never be
//   judged, and the summary says which rules were not judged and how many doubtful cases there
//   were.
// - The datasheet's "more than" waits (15 ms, 40 ms, 4.1 ms, 100 us) are met by the wait itself:
//   every limit here is the least interval that passes.
// - Execution times scale by 270 kHz / the oscillator, rounded up to the nanosecond; 0x00 (no
//   instruction of the table) keeps the controller busy for no time; a data read, like a data
//   write, for 37 us plus tADD's 4 us.
// - The bus latches RS, R/W and the data lines at E's fall (the datasheet only bounds them by the
//   set-up before and the hold after); a capture that begins with E high makes no cycle of its first
//   fall.
// - Findings are counted without end but kept only up to kKeptFindings (the first ones); a
//   listener sees every one.

#include "bus/bus_cycle.h"
#include "bus/cycle_assembler.h"
#include "bus/hd44780_timing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ITimingFindingSink {
public:
    virtual ~ITimingFindingSink() = default;
    virtual void OnFinding(const TimingFinding& finding) = 0;
};

class CTimingChecker final : public ICycleSink, private ITimedTransferSink {
public:
    static constexpr std::size_t kKeptFindings = 10000;

    // next, when given, gets the transfers the checker assembles (so a source needs one assembler);
    // listener, when given, every finding as it is made.
    explicit CTimingChecker(TimingSettings settings, ITimedTransferSink* next = nullptr,
                            ITimingFindingSink* listener = nullptr);

    void OnCycle(const BusCycle& cycle) override;
    void OnHold(const BusHold& hold) override;

    // A new capture: no findings, transfers from index 0, power-on as the settings say.
    void Restart();

    const std::vector<TimingFinding>& Findings() const { return m_findings; }
    std::uint64_t Count(TimingRule rule) const { return m_counts[static_cast<std::size_t>(rule)]; }
    std::uint64_t Total() const;
    // Reported nowhere because the source's resolution cannot tell them from the limit.
    std::uint64_t Doubtful() const { return m_doubtful; }
    std::uint64_t Transfers() const { return m_assembler.Count(); }
    // For the end of a headless run: counts per rule, the first few findings, what was not judged.
    std::string Summary() const;

private:
    void OnTimedTransfer(const TimedTransfer& transfer, std::uint64_t index) override;
    void CheckCycle(const BusCycle& cycle, std::uint64_t index);
    void CheckTransferStart(std::uint64_t atNs, const hd44780::Instruction& instruction, std::uint64_t index);
    bool CheckInitialisation(std::uint64_t atNs, const hd44780::Instruction& instruction, std::uint64_t index);
    void Judge(TimingRule rule, std::uint64_t atNs, std::uint64_t measuredNs, std::uint64_t limitNs,
               std::uint64_t index);
    std::string NotJudged() const;

    const TimingSettings m_settings;
    const hd44780::BusLimits m_limits;
    ITimedTransferSink* const m_next;
    ITimingFindingSink* const m_listener;
    CCycleAssembler m_assembler{*this};

    std::vector<TimingFinding> m_findings;
    std::array<std::uint64_t, kTimingRuleCount> m_counts{};
    std::uint64_t m_doubtful = 0;

    std::optional<BusCycle> m_lastCycle;   // for E cycle time and the holds after it
    std::uint64_t m_lastCycleIndex = 0;    // the transfer it was part of
    std::optional<BusCycle> m_firstOfPair; // a 4-bit transfer's first nibble cycle
    std::optional<std::uint64_t> m_busyFromNs;
    std::uint64_t m_busyForNs = 0;
    bool m_poweredOn = false;     // the power-on wait was judged
    int m_initialisationStep = 0; // 8-bit function sets in a row from the start; -1 once over
};
