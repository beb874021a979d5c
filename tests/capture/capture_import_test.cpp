// Captures made from a known host's pins, imported: the transfers, the assumed start of a capture
// that begins mid-session, the I2C backpack, the timing findings and the channel matching.
#include "capture/capture_file.h"
#include "capture/capture_import.h"
#include "capture/channel_map.h"
#include "capture/saleae_csv_reader.h"
#include "capture/vcd_reader.h"
#include "link/transfer_framer.h"
#include "tests/capture/pin_host.h"
#include "tests/capture/session_zip.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace capture_test;

const std::vector<std::string> kFourBitNames = {"RS", "R/W", "E", "DB4", "DB5", "DB6", "DB7"};
const CParallelHost::Pins kFourBitPins = {0, 1, 2, {3, 4, 5, 6}};
const std::vector<std::string> kEightBitNames = {"lcd_rs", "RW", "EN", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
const CParallelHost::Pins kEightBitPins = {0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
// A 4-bit host's lines among the eight: D4-D7.
CParallelHost::Pins kFourBitPinsOnEightBitNames() {
    return {0, 1, 2, {7, 8, 9, 10}};
}

std::vector<BusTransfer> Values(const std::vector<TimedTransfer>& timed, std::size_t from = 0) {
    std::vector<BusTransfer> values;
    for (std::size_t i = from; i < timed.size(); ++i) {
        values.push_back(timed[i].transfer);
    }
    return values;
}

std::vector<BusTransfer> TextTransfers(const std::string& text) {
    std::vector<BusTransfer> transfers;
    for (const char c : text) {
        transfers.push_back({true, false, static_cast<std::uint8_t>(c)});
    }
    return transfers;
}

// The transfers the program's own framer makes of the recording's stream.
std::vector<BusTransfer> Framed(const Recording& recording) {
    struct Sink final : ITransferSink {
        std::vector<BusTransfer> seen;
        void OnCaptureBegin() override {}
        void OnTransfer(std::span<const std::uint8_t>, bool, const TimedTransfer& transfer) override {
            seen.push_back(transfer.transfer);
        }
    } sink;
    CTransferFramer framer;
    framer.AddSink(sink);
    framer.Begin();
    std::span<const std::uint8_t> rest = recording.stream;
    while (!rest.empty()) {
        const std::size_t taken = framer.Feed(rest);
        rest = rest.subspan(taken);
        while (framer.TakeFrame()) {
        }
    }
    return sink.seen;
}

bool HasNote(const ImportResult& result, const std::string& part) {
    return std::any_of(result.notes.begin(), result.notes.end(),
                       [&](const std::string& note) { return note.find(part) != std::string::npos; });
}

ImportResult Imported(const std::vector<std::uint8_t>& file, const ImportOptions& options = {}) {
    LogicCapture capture;
    std::string error;
    EXPECT_TRUE(ReadCaptureBytes(file, capture, error)) << error;
    ImportResult result;
    EXPECT_TRUE(ImportCapture(capture, options, result, error)) << error;
    return result;
}

// A host's session: the initialisation, then a clock on the first line and text on the second.
CPinTimeline FourBitSession() {
    CPinTimeline timeline(kFourBitNames);
    CParallelHost host(timeline, kFourBitPins);
    host.Initialise();
    host.Write(false, 0x80);
    host.Text("12:34:56");
    host.Write(false, 0xC0);
    host.Text("Temp 21C");
    return timeline;
}

std::vector<BusTransfer> FourBitSessionTransfers() {
    std::vector<BusTransfer> expected = {
        {false, false, 0x30}, {false, false, 0x30}, {false, false, 0x30}, {false, false, 0x20}, {false, false, 0x28},
        {false, false, 0x08}, {false, false, 0x01}, {false, false, 0x06}, {false, false, 0x0C}, {false, false, 0x80}};
    const auto clock = TextTransfers("12:34:56");
    expected.insert(expected.end(), clock.begin(), clock.end());
    expected.push_back({false, false, 0xC0});
    const auto temperature = TextTransfers("Temp 21C");
    expected.insert(expected.end(), temperature.begin(), temperature.end());
    return expected;
}

TEST(CaptureImport, EveryFormatOfTheSameSessionGivesItsTransfers) {
    const CPinTimeline timeline = FourBitSession();
    const struct {
        const char* format;
        std::vector<std::uint8_t> file;
    } files[] = {
        {"VCD", Bytes(ToVcd(timeline))},
        {"Saleae CSV", Bytes(ToSaleaeCsv(timeline))},
        {"sigrok session", MakeZip({{"metadata", Bytes(SessionMetadata(kFourBitNames, "1 MHz"))},
                                    {"logic-1-1", ToSamples(timeline, 1000)}})},
    };
    for (const auto& f : files) {
        const ImportResult result = Imported(f.file);
        EXPECT_EQ(result.assumedTransfers, 0U) << f.format;
        EXPECT_EQ(Values(result.transfers), FourBitSessionTransfers()) << f.format;
        // The recording's frames make the same transfers in the program's own framer.
        EXPECT_EQ(Framed(result.recording), FourBitSessionTransfers()) << f.format;
        EXPECT_TRUE(HasNote(result, "begins with the initialisation")) << f.format;
        EXPECT_TRUE(HasNote(result, "channels: RS=0 (RS), RW=1 (R/W), E=2 (E), D4=3 (DB4)")) << f.format;
        EXPECT_TRUE(result.findings.empty()) << f.format << ": " << result.timingSummary;
        EXPECT_EQ(result.recording.header.source, RecordingSource::Import);
    }
}

TEST(CaptureImport, TheRecordingKeepsTheCapturesTimes) {
    const CPinTimeline timeline = FourBitSession();
    const ImportResult result = Imported(Bytes(ToVcd(timeline)));
    ASSERT_TRUE(result.recording.header.IsTimed());
    ASSERT_FALSE(result.recording.schedule.empty());
    // The last record is due at the last E fall: 50 us before the timeline's end.
    EXPECT_EQ(result.recording.schedule.back().at.count(), static_cast<std::int64_t>(timeline.Now() - 50'000));
    EXPECT_EQ(result.recording.schedule.back().end, result.recording.stream.size());
    EXPECT_EQ(result.transfers.back().timeNs, timeline.Now() - 50'000);
}

TEST(CaptureImport, EightBitVcdWithItsNames) {
    CPinTimeline timeline(kEightBitNames);
    CParallelHost host(timeline, kEightBitPins);
    host.Initialise();
    host.Text("8-bit!");
    const ImportResult result = Imported(Bytes(ToVcd(timeline)));
    EXPECT_EQ(Values(result.transfers, result.transfers.size() - 6), TextTransfers("8-bit!"));
    EXPECT_EQ(Values(result.transfers, 3).front(), (BusTransfer{false, false, 0x38}));
    EXPECT_EQ(Framed(result.recording), Values(result.transfers));
}

// A capture started at `cut` into the session: the width and phase are found from the data, and
// the program is given the assumed start before the capture's own transfers.
TEST(CaptureImport, AMidSessionStartIsReadOffTheData) {
    CPinTimeline fourBit(kFourBitNames);
    CParallelHost host(fourBit, kFourBitPins);
    host.Initialise();
    const std::uint64_t sessionStart = fourBit.Now();
    for (int second = 0; second < 4; ++second) {
        host.Write(false, 0x80);
        host.Text("12:34:5" + std::to_string(second));
        host.Write(false, 0xC0);
        host.Text("Temp 2" + std::to_string(second) + "C");
    }
    constexpr std::uint64_t kCycleNs = 52'000;
    const struct {
        const char* name;
        std::uint64_t cutNs;
        std::size_t firstTransfer; // of the session after the initialisation, the first read whole
        bool halfLeftOut;
    } cases[] = {
        {"at a transfer's start", sessionStart, 0, false},
        {"between its halves", sessionStart + kCycleNs, 1, true},
        {"E high in a first half", sessionStart + 22 * kCycleNs + 1500, 12, true},
        {"E high in a second half", sessionStart + 23 * kCycleNs + 1500, 12, false},
    };
    std::vector<BusTransfer> session;
    for (int second = 0; second < 4; ++second) {
        session.push_back({false, false, 0x80});
        const auto clock = TextTransfers("12:34:5" + std::to_string(second));
        session.insert(session.end(), clock.begin(), clock.end());
        session.push_back({false, false, 0xC0});
        const auto temperature = TextTransfers("Temp 2" + std::to_string(second) + "C");
        session.insert(session.end(), temperature.begin(), temperature.end());
    }
    for (const auto& c : cases) {
        const ImportResult result = Imported(Bytes(ToVcd(fourBit, c.cutNs - 1)));
        ASSERT_EQ(result.assumedTransfers, 3U) << c.name;
        EXPECT_EQ(Values(result.transfers).front(), (BusTransfer{false, false, 0x20})) << c.name;
        EXPECT_EQ(Values(result.transfers, 1).front(), (BusTransfer{false, false, 0x28})) << c.name;
        EXPECT_EQ(Values(result.transfers, 2).front(), (BusTransfer{false, false, 0x0C})) << c.name;
        EXPECT_EQ(
            Values(result.transfers, 3),
            std::vector<BusTransfer>(session.begin() + static_cast<std::ptrdiff_t>(c.firstTransfer), session.end()))
            << c.name;
        EXPECT_EQ(Framed(result.recording), Values(result.transfers)) << c.name;
        EXPECT_TRUE(HasNote(result, "the capture starts mid-session")) << c.name;
        EXPECT_EQ(HasNote(result, "second half of a transfer (left out)"), c.halfLeftOut) << c.name;
        // Nothing is measured against the assumed start.
        EXPECT_TRUE(result.findings.empty()) << c.name << ": " << result.timingSummary;
    }
}

TEST(CaptureImport, AnEightBitHostMidSession) {
    CPinTimeline timeline(kEightBitNames);
    CParallelHost host(timeline, kEightBitPins);
    host.Initialise();
    const std::uint64_t cut = timeline.Now();
    host.Write(false, 0x80);
    host.Text("Hello, 8 bits");
    host.Write(false, 0xC0);
    host.Text("mid-session");
    const ImportResult result = Imported(Bytes(ToSaleaeCsv(timeline, cut)));
    ASSERT_EQ(result.assumedTransfers, 2U);
    EXPECT_EQ(Values(result.transfers).front(), (BusTransfer{false, false, 0x38}));
    EXPECT_EQ(Values(result.transfers, 2).front(), (BusTransfer{false, false, 0x80}));
    EXPECT_EQ(Values(result.transfers).back(), (BusTransfer{true, false, 'n'}));
    EXPECT_TRUE(HasNote(result, "took the 8-bit interface"));
}

TEST(CaptureImport, AnI2cBackpack) {
    CPinTimeline timeline({"SDA", "SCL"});
    CI2cHost host(timeline, 0x27);
    host.Initialise();
    host.Text("I2C ok");
    const auto samples = ToSamples(timeline, 1000);
    const ImportResult result =
        Imported(MakeZip({{"metadata", Bytes(SessionMetadata({"sda", "scl"}, "1 MHz"))}, {"logic-1-1", samples}}));
    EXPECT_TRUE(HasNote(result, "I2C backpack at 0x27, bit layout \"standard\"")) << result.notes[0];
    const auto text = TextTransfers("I2C ok");
    EXPECT_EQ(Values(result.transfers, result.transfers.size() - text.size()), text);
    EXPECT_EQ(Values(result.transfers).front(), (BusTransfer{false, false, 0x30}));
    EXPECT_EQ(Framed(result.recording), Values(result.transfers));
}

// An I2C capture that begins between the two nibbles of a character; and a layout by name.
TEST(CaptureImport, AnI2cBackpackMidSessionAndItsLayoutByName) {
    CPinTimeline timeline({"SDA", "SCL"});
    CI2cHost host(timeline, 0x27);
    host.Initialise();
    host.Write(false, 0x80);
    host.Nibble(true, 'X');
    const std::uint64_t cut = timeline.Now() - 1; // before the next start condition
    host.Nibble(true, static_cast<std::uint8_t>('X' << 4U));
    host.Text("I2C, mid-session");
    const ImportResult result = Imported(Bytes(ToVcd(timeline, cut)));
    ASSERT_EQ(result.assumedTransfers, 3U);
    EXPECT_EQ(Values(result.transfers, 3), TextTransfers("I2C, mid-session"));
    EXPECT_TRUE(HasNote(result, "first cycle the second half of a transfer (left out)"));

    const ImportResult given = Imported(Bytes(ToVcd(timeline)), {"", "standard"});
    EXPECT_TRUE(HasNote(given, "I2C backpack at 0x27, bit layout \"standard\""));
    EXPECT_FALSE(HasNote(given, "found from the bit"));
    LogicCapture capture;
    std::string error;
    ASSERT_TRUE(ReadVcd(ToVcd(timeline), capture, error)) << error;
    ImportResult wrong;
    EXPECT_FALSE(ImportCapture(capture, {"", "upside-down"}, wrong, error));
    EXPECT_EQ(error, "--layout: no layout \"upside-down\" (standard, d0-rs4 or d0-e4)");
}

// D0-D3 wired but left low by a 4-bit host: the 8-bit reading is not taken.
TEST(CaptureImport, AFourBitHostOnEightBitWiringMidSession) {
    CPinTimeline timeline(kEightBitNames);
    CParallelHost host(timeline, kFourBitPinsOnEightBitNames());
    host.Initialise();
    const std::uint64_t cut = timeline.Now();
    host.Write(false, 0x80);
    host.Text("four on eight");
    const ImportResult result = Imported(Bytes(ToVcd(timeline, cut)));
    ASSERT_EQ(result.assumedTransfers, 3U);
    EXPECT_TRUE(HasNote(result, "took the 4-bit interface, first cycle the first half of a transfer"));
    EXPECT_EQ(Values(result.transfers, 4), TextTransfers("four on eight"));
}

TEST(CaptureImport, TimingAtTheSampleRateAndAWriteWhileBusy) {
    CPinTimeline timeline(kFourBitNames);
    CParallelHost host(timeline, kFourBitPins);
    host.Initialise();
    host.Write(false, 0x01); // clear display: busy 1.52 ms
    host.Text("A");          // 52 us later
    const ImportResult result = Imported(MakeZip(
        {{"metadata", Bytes(SessionMetadata(kFourBitNames, "1 MHz"))}, {"logic-1", ToSamples(timeline, 1000)}}));
    EXPECT_TRUE(HasNote(result, "sample period 1000 ns: too coarse to see E pulse width (230 ns), E cycle time "
                                "(500 ns), address set-up (40 ns), address hold (10 ns), data set-up (80 ns), "
                                "data hold (10 ns); those rules are not judged"));
    ASSERT_EQ(result.findings.size(), 1U) << result.timingSummary;
    EXPECT_EQ(result.findings[0].rule, TimingRule::WhileBusy);
    EXPECT_EQ(result.findings[0].transferIndex, result.transfers.size() - 1);
    EXPECT_NE(result.timingSummary.find("1 findings"), std::string::npos) << result.timingSummary;
}

TEST(ChannelMap, NamesAsFilesSpellThem) {
    const struct {
        const char* name;
        std::optional<BusLine> line;
    } cases[] = {
        {"RS", BusLine::RS},  {"rs", BusLine::RS},         {"top.lcd.RS", BusLine::RS}, {"LCD_RS", BusLine::RS},
        {"R/W", BusLine::RW}, {"R_W", BusLine::RW},        {"rw", BusLine::RW},         {"WR", BusLine::RW},
        {"E", BusLine::E},    {"EN", BusLine::E},          {"Enable", BusLine::E},      {"lcd-en", BusLine::E},
        {"D0", BusLine::D0},  {"DB7", BusLine::D7},        {"data[5]", BusLine::D5},    {"d 4", BusLine::D4},
        {"D8", std::nullopt}, {"Channel 0", std::nullopt}, {"RST", std::nullopt},       {"lcd", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BusLineOfName(c.name), c.line) << c.name;
    }
    EXPECT_EQ(I2cLineOfName("i2c.SDA"), I2cLine::SDA);
    EXPECT_EQ(I2cLineOfName("SCL"), I2cLine::SCL);
}

TEST(ChannelMap, GivenChannelsAndWhatCannotBeMatched) {
    const std::vector<std::string> channels = {"Channel 0", "Channel 1", "Channel 2", "Channel 3",
                                               "Channel 4", "Channel 5", "Channel 6"};
    ChannelMap map;
    std::string error;
    ASSERT_TRUE(MatchChannels(channels, "rs=0,e=channel 2,d4=3,d5=4,d6=5,d7=6", map, error)) << error;
    EXPECT_EQ(map.Line(BusLine::E), 2U);
    EXPECT_FALSE(map.Line(BusLine::RW).has_value());
    EXPECT_FALSE(map.EightBitWiring());
    ASSERT_TRUE(MatchChannels(channels, "sda=1,scl=0", map, error)) << error;
    EXPECT_TRUE(map.i2c);

    const std::string listed = "0 \"Channel 0\", 1 \"Channel 1\", 2 \"Channel 2\", 3 \"Channel 3\", 4 \"Channel 4\", "
                               "5 \"Channel 5\", 6 \"Channel 6\"";
    const struct {
        const char* channelList;
        std::string error;
    } cases[] = {
        {"", "no channel for RS, E, D4, D5, D6, D7 among the names; the file has " + listed +
                 " (give them with --channels rs=N,e=N,d4=N,d5=N,d6=N,d7=N or sda=N,scl=N)"},
        {"rs=0,e=1,d4=2,d5=3,d6=4", "no channel for D7 in --channels; the file has " + listed +
                                        " (give them with --channels rs=N,e=N,d4=N,d5=N,d6=N,d7=N or sda=N,scl=N)"},
        {"rs=9", "--channels: the file has no channel \"9\"; it has " + listed},
        {"clk=1", "--channels: \"clk=1\" is not LINE=CHANNEL (lines rs, rw, e, d0-d7, sda, scl; a channel by place "
                  "from 0 or name)"},
        {"sda=1", "an I2C capture needs SDA and SCL; the file has " + listed},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(MatchChannels(channels, c.channelList, map, error)) << c.channelList;
        EXPECT_EQ(error, c.error) << c.channelList;
    }
}

TEST(CaptureImport, ACaptureWithoutCyclesSaysSo) {
    LogicCapture capture;
    std::string error;
    ASSERT_TRUE(ReadSaleaeCsv("Time [s],RS,E,D4,D5,D6,D7\n0.0,0,0,0,0,0,0\n0.1,1,0,0,0,0,0\n", capture, error));
    ImportResult result;
    EXPECT_FALSE(ImportCapture(capture, {}, result, error));
    EXPECT_EQ(error, "no bus cycle in the capture (E never rose and fell); channels: RS=0 (RS), E=1 (E), D4=2 (D4), "
                     "D5=3 (D5), D6=4 (D6), D7=5 (D7)");
}

// E pulses of 1 us sampled every 2 us fall between the samples.
TEST(CaptureImport, ASampleRateTooLowForEIsSaid) {
    CPinTimeline timeline(kFourBitNames);
    CParallelHost host(timeline, kFourBitPins);
    host.Initialise();
    LogicCapture capture;
    std::string error;
    ASSERT_TRUE(ReadCaptureBytes(MakeZip({{"metadata", Bytes(SessionMetadata(kFourBitNames, "500 kHz"))},
                                          {"logic-1", ToSamples(timeline, 2000)}}),
                                 capture, error));
    ImportResult result;
    EXPECT_FALSE(ImportCapture(capture, {}, result, error));
    EXPECT_NE(error.find("a sample every 2000 ns may miss E pulses shorter than that"), std::string::npos) << error;
}

} // namespace
