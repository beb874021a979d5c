#include "capture/capture_import.h"

#include "bus/hd44780.h"
#include "bus/nibble_pairing.h"
#include "bus/parallel_bus.h"
#include "bus/pcf8574.h"
#include "bus/timing_checker.h"
#include "capture/channel_map.h"
#include "link/frame_encoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

constexpr std::uint32_t kNanosecondTicks = 1'000'000'000;
// Transfers read when the width and phase of a capture that starts mid-session are guessed.
constexpr std::size_t kScoredTransfers = 256;

// A cycle, or the hold after the cycle before it, in the order the bus reported them.
struct BusEvent {
    bool isHold = false;
    BusCycle cycle{};
    BusHold hold{};
};

class CEventCollector final : public ICycleSink {
public:
    void OnCycle(const BusCycle& cycle) override { m_events.push_back({false, cycle, {}}); }
    void OnHold(const BusHold& hold) override { m_events.push_back({true, {}, hold}); }
    const std::vector<BusEvent>& Events() const { return m_events; }
    std::vector<const BusCycle*> Cycles() const {
        std::vector<const BusCycle*> cycles;
        for (const BusEvent& event : m_events) {
            if (!event.isHold) {
                cycles.push_back(&event.cycle);
            }
        }
        return cycles;
    }

private:
    std::vector<BusEvent> m_events;
};

void FeedParallel(const LogicCapture& capture, const ChannelMap& map, ICycleSink& sink) {
    CParallelBus bus({map.Line(BusLine::RW).has_value(), map.EightBitWiring()}, sink);
    std::vector<std::optional<BusLine>> lineOf(capture.channels.size());
    for (std::size_t line = 0; line < kBusLineCount; ++line) {
        if (map.lines[line]) {
            lineOf[*map.lines[line]] = static_cast<BusLine>(line);
            bus.Preset(static_cast<BusLine>(line), capture.initialLevels[*map.lines[line]]);
        }
    }
    for (const LevelChange& change : capture.changes) {
        if (const std::optional<BusLine> line = lineOf[change.channel]) {
            bus.Change({change.timeNs, *line, change.level});
        }
    }
    bus.Flush();
}

template <typename Bus> void FeedI2c(const LogicCapture& capture, const ChannelMap& map, Bus& bus) {
    for (const LevelChange& change : capture.changes) {
        if (change.channel == *map.sda || change.channel == *map.scl) {
            bus.Change({change.timeNs, change.channel == *map.sda ? I2cLine::SDA : I2cLine::SCL, change.level});
        }
    }
    bus.Flush();
}

std::string Hex(unsigned value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", value);
    return text.data();
}

// The expander's address and layout from the traffic (or the layout given), then its cycles.
bool DecodeI2c(const LogicCapture& capture, const ChannelMap& map, const ImportOptions& options,
               CEventCollector& collector, ImportResult& result, std::string& error) {
    CI2cWriteLog writes;
    CI2cBus probe(writes);
    probe.Preset(I2cLine::SDA, capture.initialLevels[*map.sda]);
    probe.Preset(I2cLine::SCL, capture.initialLevels[*map.scl]);
    FeedI2c(capture, map, probe);
    const std::optional<std::uint8_t> address = FindExpanderAddress(writes.Writes());
    if (!address) {
        error = "the I2C traffic holds no writes to an expander (0x20-0x27, 0x38-0x3F) that drive an E line";
        return false;
    }
    const ExpanderLayout* layout = nullptr;
    if (!options.layout.empty()) {
        layout = FindExpanderLayout(options.layout);
        if (layout == nullptr) {
            error = "--layout: no layout \"" + options.layout + "\" (standard, d0-rs4 or d0-e4)";
            return false;
        }
    } else {
        layout = GuessExpanderLayout(writes.Writes(), *address);
        layout = layout != nullptr ? layout : &kExpanderLayouts[0];
    }
    result.notes.push_back("I2C backpack at " + Hex(*address) + ", bit layout \"" + std::string(layout->name) + "\"" +
                           (options.layout.empty() ? " (found from the bit that pulses like E)" : ""));
    CExpanderBus bus(*address, *layout, collector);
    FeedI2c(capture, map, bus);
    return true;
}

// How much a run of transfers looks like a host driving the display: RS and R/W alike in both
// halves of a 4-bit transfer, printable text, instructions a driver sends, addresses on the glass.
int Plausibility(const BusTransfer& transfer, bool halvesAgree, bool widthKept) {
    int score = halvesAgree ? 0 : -3;
    const hd44780::Instruction instruction = hd44780::Decode(transfer);
    switch (instruction.kind) {
    case hd44780::Kind::WriteData:
        return score + (transfer.value >= 0x20 && transfer.value < 0x7F ? 1 : 0);
    case hd44780::Kind::ReadBusyFlagAndAddress:
    case hd44780::Kind::ClearDisplay:
    case hd44780::Kind::ReturnHome:
    case hd44780::Kind::DisplayControl:
    case hd44780::Kind::SetCgramAddress:
        return score + 1;
    case hd44780::Kind::EntryModeSet:
        return score + (transfer.value == 0x06 ? 2 : 0);
    case hd44780::Kind::FunctionSet:
        return score + (widthKept ? 2 : -4);
    case hd44780::Kind::SetDdramAddress: {
        const unsigned at = instruction.DdramAddress();
        return score + ((at < 0x28 || (at >= 0x40 && at < 0x68)) ? 1 : -1);
    }
    case hd44780::Kind::None:
        return score - 2;
    default:
        return score;
    }
}

struct Reading {
    bool eightBit = true;
    std::size_t skip = 0; // cycles left out at the start: a transfer's second half
    int score = 0;
};

int Score(const std::vector<const BusCycle*>& cycles, const Reading& reading) {
    int score = 0;
    std::size_t made = 0;
    for (std::size_t i = reading.skip; i < cycles.size() && made < kScoredTransfers;) {
        const BusCycle& first = *cycles[i];
        if (reading.eightBit) {
            const BusTransfer transfer{first.rs, first.rw, first.dataLines};
            score += Plausibility(transfer, true, hd44780::Decode(transfer).EightBit());
            ++i;
        } else if (i + 1 < cycles.size()) {
            const BusCycle& second = *cycles[i + 1];
            const BusTransfer transfer{first.rs, first.rw,
                                       static_cast<std::uint8_t>((first.dataLines & 0xF0U) | (second.dataLines >> 4U))};
            score += Plausibility(transfer, first.rs == second.rs && first.rw == second.rw,
                                  !hd44780::Decode(transfer).EightBit());
            i += 2;
        } else {
            break;
        }
        ++made;
    }
    return score;
}

// A capture that starts mid-session has lost the function set that set the width, and perhaps
// the first half of a 4-bit transfer. Each reading the wiring allows (8-bit; 4-bit from the first
// cycle; 4-bit from the second) is scored over its first transfers, and the best one taken.
Reading GuessReading(const std::vector<const BusCycle*>& cycles, const ChannelMap& map) {
    const bool lowLinesUsed = std::any_of(cycles.begin(), cycles.end(),
                                          [](const BusCycle* cycle) { return (cycle->dataLines & 0x0FU) != 0; });
    std::vector<Reading> readings = {{false, 0, 0}, {false, 1, 0}};
    if (map.EightBitWiring() && lowLinesUsed) {
        readings.insert(readings.begin(), {true, 0, 0});
    }
    for (Reading& reading : readings) {
        reading.score = Score(cycles, reading);
    }
    return *std::max_element(readings.begin(), readings.end(),
                             [](const Reading& a, const Reading& b) { return a.score < b.score; });
}

bool StartsWithInitialisation(const BusCycle& first) {
    return !first.rs && !first.rw && (first.dataLines & 0xF0U) == 0x30U;
}

// Findings and transfers made before the capture's own are not the host's; neither are the busy
// and E cycle rules of its first transfer, measured against cycles that were assumed.
class CFindingFilter final : public ITimingFindingSink {
public:
    CFindingFilter(std::vector<TimingFinding>& findings, std::size_t assumed)
        : m_findings(findings), m_assumed(assumed) {}

    void OnFinding(const TimingFinding& finding) override {
        const bool againstAssumed =
            finding.transferIndex == m_assumed && m_assumed > 0 &&
            (finding.rule == TimingRule::WhileBusy || finding.rule == TimingRule::EnableCycleTime);
        if (finding.transferIndex >= m_assumed && !againstAssumed) {
            m_findings.push_back(finding);
        }
    }

private:
    std::vector<TimingFinding>& m_findings;
    const std::size_t m_assumed;
};

// Cycles to frames, transfers and timed records, all from the same cycles in the same order.
class CRecordingWriter {
public:
    CRecordingWriter(ImportResult& result, std::uint64_t startNs) : m_result(result), m_lastNs(startNs) {}

    void Cycle(const BusCycle& cycle) {
        const std::size_t before = m_bytes.size();
        m_encoder.Cycle(cycle.rs, cycle.rw, cycle.dataLines, m_bytes);
        if (const std::optional<BusTransfer> transfer = m_pairing.Cycle(cycle.rs, cycle.rw, cycle.dataLines)) {
            m_result.transfers.push_back({*transfer, cycle.eFallNs});
        }
        if (cycle.eFallNs > m_lastNs) {
            if (before > 0) {
                Record(before);
            }
            m_lastNs = cycle.eFallNs;
        }
    }

    std::vector<std::uint8_t> Finish() {
        Record(m_bytes.size());
        RecordingHeader header;
        header.source = RecordingSource::Import;
        header.producer = "tessary --import";
        header.ticksPerSecond = kNanosecondTicks;
        std::vector<std::uint8_t> file = header.Encode();
        file.insert(file.end(), m_body.begin(), m_body.end());
        return file;
    }

private:
    // The bytes before `end` are due at m_lastNs.
    void Record(std::size_t end) {
        AppendTimedRecord(m_body, m_lastNs - m_recordedNs, std::span(m_bytes).first(end));
        m_recordedNs = m_lastNs;
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }

    ImportResult& m_result;
    CFrameEncoder m_encoder;
    CNibblePairing m_pairing;
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint8_t> m_body;
    std::uint64_t m_lastNs;
    std::uint64_t m_recordedNs = m_lastNs;
};

// The cycles a host would have sent to bring the controller to the reading taken: the width
// (at 4 bits one 8-bit cycle first, as in the initialisation), two lines of 5x8 dots, and the
// display on with cursor and blink off, all at the capture's start.
std::vector<BusCycle> AssumedCycles(bool eightBit, std::uint64_t atNs) {
    const auto cycle = [atNs](std::uint8_t data) { return BusCycle{false, false, data, atNs, atNs, atNs, atNs}; };
    if (eightBit) {
        return {cycle(0x38), cycle(0x0C)};
    }
    return {cycle(0x20), cycle(0x20), cycle(0x80), cycle(0x00), cycle(0xC0)};
}

// The rules a sample period hides: limits shorter than one sample.
std::string HiddenRules(std::uint64_t periodNs) {
    const hd44780::BusLimits limits = hd44780::Limits(false);
    const std::pair<std::string_view, std::uint64_t> rules[] = {
        {"E pulse width", limits.enablePulseNs},   {"E cycle time", limits.enableCycleNs},
        {"address set-up", limits.addressSetupNs}, {"address hold", limits.addressHoldNs},
        {"data set-up", limits.dataSetupNs},       {"data hold", limits.dataHoldNs},
    };
    std::string hidden;
    for (const auto& [name, limit] : rules) {
        if (limit < periodNs) {
            hidden += (hidden.empty() ? "" : ", ") + std::string(name) + " (" + std::to_string(limit) + " ns)";
        }
    }
    return hidden;
}

void NoteCapture(const LogicCapture& capture, const ChannelMap& map, ImportResult& result) {
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), "%s capture of %zu channels, %.6f s", capture.format.c_str(),
                  capture.channels.size(), static_cast<double>(capture.endNs - capture.startNs) / 1e9);
    result.notes.emplace_back(text.data());
    result.notes.insert(result.notes.end(), capture.notes.begin(), capture.notes.end());
    result.notes.push_back("channels: " + map.Describe(capture.channels));
    const std::uint64_t period = capture.samplePeriodNs;
    if (period == 0) {
        result.notes.emplace_back(
            "the file gives no sample period: the timing rules are judged on its times as they stand");
        return;
    }
    const std::string how = capture.samplePeriodEstimated ? " (every time in the file is a multiple of it)" : "";
    const std::string hidden = HiddenRules(period);
    result.notes.push_back("sample period " + std::to_string(period) + " ns" + how +
                           (hidden.empty() ? ": every timing rule can be judged"
                                           : ": too coarse to see " + hidden + "; those rules are not judged"));
}

void NoteReading(const Reading& reading, bool initialised, ImportResult& result) {
    if (initialised) {
        result.notes.emplace_back("the capture begins with the initialisation's function set: the interface "
                                  "width follows the function sets from there");
        return;
    }
    std::string text = "the capture starts mid-session (its first cycle is no 8-bit function set): took the ";
    text += reading.eightBit ? "8-bit interface" : "4-bit interface";
    if (!reading.eightBit) {
        text += reading.skip == 0 ? ", first cycle the first half of a transfer"
                                  : ", first cycle the second half of a transfer (left out)";
    }
    text += ", the reading whose first transfers decode best (RS and R/W alike in both halves, printable text, "
            "instructions and addresses a driver sends); assumed before it: function set (" +
            std::string(reading.eightBit ? "8" : "4") +
            "-bit, two lines, 5x8 dots) and display on with cursor off; what the display held before is unknown";
    result.notes.push_back(text);
}

std::string Summary(const ImportResult& result, std::uint64_t periodNs) {
    if (result.findings.empty()) {
        return "timing: no rule broken" + (periodNs > 0 && !HiddenRules(periodNs).empty()
                                               ? " among those the sample period shows"
                                               : std::string());
    }
    std::array<std::uint64_t, kTimingRuleCount> counts{};
    for (const TimingFinding& finding : result.findings) {
        ++counts[static_cast<std::size_t>(finding.rule)];
    }
    std::string text = "timing: " + std::to_string(result.findings.size()) + " findings (";
    bool first = true;
    for (std::size_t rule = 0; rule < kTimingRuleCount; ++rule) {
        if (counts[rule] > 0) {
            text += (first ? "" : ", ") + std::string(RuleName(static_cast<TimingRule>(rule))) + " " +
                    std::to_string(counts[rule]);
            first = false;
        }
    }
    text += ")";
    constexpr std::size_t kListed = 5;
    for (std::size_t i = 0; i < std::min(kListed, result.findings.size()); ++i) {
        text += "\n  " + DescribeFinding(result.findings[i]);
    }
    return text;
}

// The cycles of the lines the map names, or of the I2C backpack's expander.
bool CollectCycles(const LogicCapture& capture, const ChannelMap& map, const ImportOptions& options,
                   CEventCollector& collector, ImportResult& result, std::string& error) {
    if (map.i2c) {
        if (!DecodeI2c(capture, map, options, collector, result, error)) {
            return false;
        }
    } else {
        FeedParallel(capture, map, collector);
    }
    if (collector.Cycles().empty()) {
        error = "no bus cycle in the capture (E never rose and fell); channels: " + map.Describe(capture.channels);
        if (capture.samplePeriodNs > 0 && !capture.samplePeriodEstimated) {
            error += "; a sample every " + std::to_string(capture.samplePeriodNs) +
                     " ns may miss E pulses shorter than that: capture at a higher rate";
        }
        return false;
    }
    return true;
}

// The assumed start, then the capture's cycles from the reading's first, to the recording and the
// timing checker alike.
void Play(const std::vector<BusEvent>& events, const std::vector<BusCycle>& assumed, std::size_t skip,
          CRecordingWriter& writer, CTimingChecker& checker) {
    for (const BusCycle& cycle : assumed) {
        writer.Cycle(cycle);
        checker.OnCycle(cycle);
    }
    bool dropping = false; // a cycle left out, and the holds after it
    for (const BusEvent& event : events) {
        if (event.isHold) {
            if (!dropping) {
                checker.OnHold(event.hold);
            }
            continue;
        }
        dropping = skip > 0;
        if (dropping) {
            --skip;
            continue;
        }
        writer.Cycle(event.cycle);
        checker.OnCycle(event.cycle);
    }
}

} // namespace

bool ImportCapture(const LogicCapture& capture, const ImportOptions& options, ImportResult& result,
                   std::string& error) {
    result = ImportResult{};
    ChannelMap map;
    if (!MatchChannels(capture.channels, options.channels, map, error)) {
        return false;
    }
    NoteCapture(capture, map, result);
    CEventCollector collector;
    if (!CollectCycles(capture, map, options, collector, result, error)) {
        return false;
    }
    const std::vector<const BusCycle*> cycles = collector.Cycles();
    const bool initialised = StartsWithInitialisation(*cycles.front());
    const Reading reading = initialised ? Reading{} : GuessReading(cycles, map);
    NoteReading(reading, initialised, result);

    TimingSettings settings;
    settings.powerOnNs = std::nullopt; // power-on is never in a capture
    settings.resolutionNs = capture.samplePeriodNs;
    result.assumedTransfers = initialised ? 0 : 2 + (reading.eightBit ? 0 : 1);
    CFindingFilter filter(result.findings, result.assumedTransfers);
    CTimingChecker checker(settings, nullptr, &filter);
    CRecordingWriter writer(result, capture.startNs);
    Play(collector.Events(), initialised ? std::vector<BusCycle>{} : AssumedCycles(reading.eightBit, capture.startNs),
         reading.skip, writer, checker);
    result.recordingFile = writer.Finish();
    if (!ParseRecording(result.recordingFile, result.recording, error)) {
        return false;
    }
    result.timingSummary = Summary(result, capture.samplePeriodNs);
    return true;
}

std::vector<std::uint64_t> TransferTimes(const ImportResult& result) {
    std::vector<std::uint64_t> times;
    times.reserve(result.transfers.size());
    for (const TimedTransfer& transfer : result.transfers) {
        times.push_back(transfer.timeNs.value_or(0));
    }
    return times;
}
