// tessary --import run as firmware CI runs it: no display, captures of each format made here from a
// known host's pins, the glass's rows and pixels, the messages and the exit codes.
#include "tests/capture/pin_host.h"
#include "tests/capture/session_zip.h"
#include "tests/keep/keep_support.h"
#include "tests/support/program_run.h"

#include <gtest/gtest.h>

namespace {

using namespace capture_test;
using keep_test::ExpectedPanel;
using keep_test::PngShows;
using keep_test::ScratchFolder;
using tessary_test::FileText;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err; // the program's own lines
};

// The program with no display, to its end.
Outcome Tessary(const ScratchFolder& scratch, std::vector<std::string> args) {
    args.insert(args.begin(), TESSARY_PROGRAM);
    const tessary_test::ProgramOutcome run = tessary_test::RunProgram(scratch.File(""), std::move(args));
    return {run.exitCode, run.out, tessary_test::LinesStartingWith(run.err, {"tessary: "})};
}

const std::vector<std::string> kFourBitNames = {"RS", "RW", "E", "D4", "D5", "D6", "D7"};
const std::vector<std::string> kEightBitNames = {"RS", "RW", "E", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};

template <typename Host> void Show(Host& host, const std::string& top, const std::string& bottom) {
    host.Write(false, 0x80);
    host.Text(top);
    host.Write(false, 0xC0);
    host.Text(bottom);
}

CPinTimeline ParallelSession(bool eightBit, const std::string& top, const std::string& bottom) {
    CPinTimeline timeline(eightBit ? kEightBitNames : kFourBitNames);
    CParallelHost host(timeline, eightBit ? CParallelHost::Pins{0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}
                                          : CParallelHost::Pins{0, 1, 2, {3, 4, 5, 6}});
    host.Initialise();
    Show(host, top, bottom);
    return timeline;
}

CPinTimeline I2cSession(const std::string& top, const std::string& bottom) {
    CPinTimeline timeline({"SDA", "SCL"});
    CI2cHost host(timeline, 0x27);
    host.Initialise();
    Show(host, top, bottom);
    return timeline;
}

// Each format shows its glass, text and pixels, headless.
TEST(ImportRun, EachFormatShowsItsGlass) {
    ScratchFolder scratch;
    const struct {
        const char* name;
        std::string file;
        std::string top;
        std::string bottom;
    } cases[] = {
        {"sigrok 4-bit",
         scratch.Write("four.sr",
                       MakeZip({{"version", Bytes("2")},
                                {"metadata", Bytes(SessionMetadata(kFourBitNames, "1 MHz"))},
                                {"logic-1-1", ToSamples(ParallelSession(false, "sigrok, 4 bits", "from .sr"), 1000)}})),
         "sigrok, 4 bits", "from .sr"},
        {"VCD 8-bit", scratch.Write("eight.vcd", Bytes(ToVcd(ParallelSession(true, "VCD, 8 bits", "value changes")))),
         "VCD, 8 bits", "value changes"},
        {"Saleae CSV", scratch.Write("logic.csv", Bytes(ToSaleaeCsv(ParallelSession(false, "Saleae CSV", "export")))),
         "Saleae CSV", "export"},
        {"I2C backpack", scratch.Write("i2c.vcd", Bytes(ToVcd(I2cSession("I2C backpack", "PCF8574 at 0x27")))),
         "I2C backpack", "PCF8574 at 0x27"},
    };
    for (const auto& c : cases) {
        const std::string picture = scratch.File("panel.png");
        const Outcome run = Tessary(scratch, {"--headless", "--no-box", "--import", c.file, "--fast", "--until-idle",
                                              "1", "--print", "--snapshot", picture});
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, c.top + "\n" + c.bottom + "\n") << c.name;
        EXPECT_TRUE(PngShows(picture, ExpectedPanel(c.top, c.bottom))) << c.name;
        EXPECT_NE(run.err.find("tessary: " + c.file + ": timing: no rule broken"), std::string::npos) << c.name << "\n"
                                                                                                      << run.err;
    }
}

// Played at its own times a capture takes as long as it lasted; --fast does not wait for them.
TEST(ImportRun, ACaptureAtItsOwnPaceAndAMidSessionStart) {
    ScratchFolder scratch;
    CPinTimeline timeline(kFourBitNames);
    CParallelHost host(timeline, {0, 1, 2, {3, 4, 5, 6}});
    host.Initialise();
    const std::uint64_t cut = timeline.Now() + 52'000; // inside the first transfer, between its halves
    Show(host, "mid-session", "start");
    timeline.Wait(1'000'000'000); // the host's second of quiet is played as one
    host.Text(" ok");
    const std::string file = scratch.Write("mid.vcd", Bytes(ToVcd(timeline, cut)));
    const auto started = std::chrono::steady_clock::now();
    const Outcome run = Tessary(scratch, {"--headless", "--no-box", "--import", file, "--until-idle", "1.5", "--expect",
                                          "mid-session", "start ok"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_NE(run.err.find("the capture starts mid-session"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("first cycle the second half of a transfer (left out)"), std::string::npos) << run.err;
}

TEST(ImportRun, BadCapturesFailWithAReason) {
    ScratchFolder scratch;
    const std::string unnamed = scratch.Write("unnamed.csv", Bytes("Time [s],Channel 0,Channel 1\n0.0,0,1\n"));
    const std::string noMetadata = scratch.Write("bare.sr", MakeZip({{"logic-1-1", {0, 1, 0}}}));
    const std::string cut = scratch.Write("cut.vcd", Bytes("$timescale 1 ns $end\n$var wire 1 ! E"));
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"--import", unnamed},
         1,
         "tessary: --import: " + unnamed +
             ": no channel for RS, E, D4, D5, D6, D7 among the names; the file has 0 \"Channel 0\", 1 \"Channel "
             "1\" (give them with --channels rs=N,e=N,d4=N,d5=N,d6=N,d7=N or sda=N,scl=N)\n"},
        {{"--import", noMetadata},
         1,
         "tessary: --import: " + noMetadata + ": the archive has no metadata file: not a sigrok session\n"},
        {{"--import", cut},
         1,
         "tessary: --import: " + cut + ": the file ends before $enddefinitions (cut short, or not a VCD file)\n"},
        {{"--import", scratch.File("none.vcd")},
         1,
         "tessary: --import: cannot read " + scratch.File("none.vcd") + "\n"},
        {{"--import", unnamed, "--channels", "rs=0,e=1,d4=7"},
         1,
         "tessary: --import: " + unnamed +
             ": --channels: the file has no channel \"7\"; it has 0 \"Channel 0\", 1 "
             "\"Channel 1\"\n"},
        {{"--channels", "rs=0"}, 2, "tessary: --channels: only with --import\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--for", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Tessary(scratch, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1];
        EXPECT_EQ(run.err, c.err) << c.args[1];
    }
}

// --record keeps the capture as a recording with its times, which --replay shows the same way;
// --expect fails a run whose glass reads otherwise.
TEST(ImportRun, RecordThenReplayAndAFailedExpectation) {
    ScratchFolder scratch;
    const std::string file =
        scratch.Write("session.csv", Bytes(ToSaleaeCsv(ParallelSession(false, "recorded", "capture"))));
    const std::string recording = scratch.File("capture.bin");
    const Outcome imported = Tessary(scratch, {"--headless", "--no-box", "--import", file, "--fast", "--until-idle",
                                               "0.5", "--record", recording, "--expect", "recorded", "elsewhere"});
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_NE(imported.err.find("tessary: --expect: row 2 shows \"capture\", expected \"elsewhere\""),
              std::string::npos)
        << imported.err;
    const Recording parsed = keep_test::ParsedRecording(scratch.Read("capture.bin"));
    EXPECT_EQ(parsed.header.source, RecordingSource::Import);
    EXPECT_TRUE(parsed.header.IsTimed());
    const Outcome replayed =
        Tessary(scratch, {"--headless", "--no-box", "--replay", recording, "--fast", "--until-idle", "0.5", "--print"});
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(replayed.out, "recorded\ncapture\n");
}

} // namespace
