// The command line as a table of uses: what each one asks for, or why it is refused.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

CommandLine Parse(const std::vector<std::string_view>& args) {
    return ParseCommandLine(args);
}

struct BadUse {
    const char* name;
    std::vector<std::string_view> args;
    const char* error;
};

void PrintTo(const BadUse& use, std::ostream* out) {
    *out << use.name;
}

class RefusedUse : public ::testing::TestWithParam<BadUse> {};

TEST_P(RefusedUse, NamesTheOptionAndTheReasonWithExitCode2) {
    const CommandLine line = Parse(GetParam().args);
    EXPECT_EQ(line.action, CommandLine::Action::Fail);
    EXPECT_EQ(line.ExitCode(), 2);
    EXPECT_EQ(line.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedUse,
    ::testing::Values(
        BadUse{"Unknown", {"--bogus"}, "--bogus: unknown option (see --help)"},
        BadUse{"Positional", {"Com3"}, "Com3: unexpected argument (see --help)"},
        BadUse{"MissingValue", {"--port"}, "--port: needs a value"},
        BadUse{"ValueIsAnOption", {"--record", "--connect"}, "--record: needs a value"},
        BadUse{"EmptyValue", {"--snapshot="}, "--snapshot: needs a value"},
        BadUse{"FlagWithValue", {"--print=yes"}, "--print: takes no value"},
        BadUse{"Twice", {"--port", "Com1", "--port", "Com2"}, "--port: given more than once"},
        BadUse{"NotSeconds", {"--headless", "--for", "5s"}, "--for: not a number of seconds: 5s"},
        BadUse{"ZeroSeconds",
               {"--headless", "--until-idle", "0"},
               "--until-idle: seconds must be more than 0 and at most 1000000"},
        BadUse{"NegativeSeconds", {"--for=-1"}, "--for: seconds must be more than 0 and at most 1000000"},
        BadUse{"NanSeconds", {"--for", "nan"}, "--for: not a number of seconds: nan"},
        BadUse{"HeadlessWithoutEnd", {"--headless", "--print"}, "--headless: needs --for or --until-idle to end"},
        BadUse{"ReplayAndPort",
               {"--replay", "a.bin", "--port", "Com3"},
               "--replay: plays into a port of its own; leave out --port"},
        BadUse{"FastWithoutReplay", {"--fast"}, "--fast: only with --replay, --import or --avr"},
        BadUse{"ImportAndPort",
               {"--import", "a.vcd", "--port", "Com3"},
               "--import: plays into a port of its own; leave out --port and --replay"},
        BadUse{"ImportAndReplay",
               {"--import", "a.vcd", "--replay", "a.bin"},
               "--import: plays into a port of its own; leave out --port and --replay"},
        BadUse{"ChannelsWithoutImport", {"--channels", "rs=0"}, "--channels: only with --import"},
        BadUse{"LayoutWithoutImport", {"--layout", "standard"}, "--layout: only with --import"},
        BadUse{"RecordOverImport",
               {"--import", "a.vcd", "--record", "a.vcd"},
               "--record: cannot write the file that --import reads"},
        BadUse{"LcdWithoutAvr", {"--lcd", "i2c"}, "--lcd: only with --avr"},
        BadUse{"CheckTimingWithoutAvr", {"--check-timing"}, "--check-timing: only with --avr or --timed"},
        BadUse{"AvrWithPort",
               {"--avr", "a.elf", "--port", "Com3"},
               "--avr: runs a board of its own and connects to it; leave out --port, --connect and --replay"},
        BadUse{"AvrUntilIdle",
               {"--avr", "a.elf", "--until-idle", "1"},
               "--until-idle: not with --avr, whose board runs until --for ends it"},
        BadUse{"AvrHeadlessWithoutFor",
               {"--avr", "a.elf", "--headless"},
               "--avr: with --headless needs --for SECONDS (simulated time)"},
        BadUse{"AvrBadClock",
               {"--avr", "a.elf", "--clock", "16MHz"},
               "--clock: a clock in Hz from 1000 to 32000000, not 16MHz"},
        BadUse{"AvrBadPin",
               {"--avr", "a.elf", "--lcd", "rs=12,en=11,d4=5,d5=4,d6=3,d7=PB9"},
               "--lcd: d7=PB9: the atmega328p (Arduino Uno or Nano) has no pin \"PB9\" (0-13, A0-A5, or a port pin "
               "such as PB4)"},
        BadUse{"ForceWithoutRecord", {"--force", "--connect"}, "--force: only with --record or --record-raw"},
        BadUse{"RecordAndRecordRaw",
               {"--connect", "--record", "a.bin", "--record-raw", "b.bin"},
               "--record-raw: give one of --record and --record-raw"},
        BadUse{
            "RecordRawWithoutConnect",
            {"--record-raw", "a.bin"},
            "--record-raw: needs --connect, --replay, --import or --avr (the menu records a capture started by hand)"},
        BadUse{"NoBoxWithoutConnect", {"--no-box"}, "--no-box: only with --connect, --replay, --import or --avr"},
        BadUse{"RecordWithoutConnect",
               {"--record", "a.bin"},
               "--record: needs --connect, --replay, --import or --avr (the menu records a capture started by hand)"},
        BadUse{"RecordOverReplay",
               {"--replay", "a.bin", "--record", "a.bin"},
               "--record: cannot write the file that --replay plays"},
        BadUse{"BadEscape", {"--expect", "A\\x4"}, "--expect: a backslash must begin \\xHH with two hex digits: A\\x4"},
        BadUse{"Module",
               {"--module", "17x2"},
               "--module: unknown size \"17x2\" (one of 16x2, 8x2, 16x1, 20x2, 24x2, 40x2, 16x4, 20x4)"},
        BadUse{"Theme", {"--theme", "green"}, "--theme: unknown theme \"green\" (one of yellow-green, blue)"},
        BadUse{"ZoomTooLarge", {"--zoom", "5"}, "--zoom: a whole number from 1 to 4, not 5"},
        BadUse{"ZoomZero", {"--zoom=0"}, "--zoom: a whole number from 1 to 4, not 0"},
        BadUse{"ZoomFraction", {"--zoom", "1.5"}, "--zoom: a whole number from 1 to 4, not 1.5"},
        BadUse{"SnapshotZoomWithoutSnapshot", {"--snapshot-zoom", "2"}, "--snapshot-zoom: only with --snapshot"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CommandLine, NothingGivenOpensTheWindowAsBefore) {
    const CommandLine line = Parse({});
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.ExitCode(), 0);
    EXPECT_FALSE(line.options.ConnectsAtStart());
    EXPECT_FALSE(line.options.headless);
    EXPECT_TRUE(line.options.port.empty());
}

TEST(CommandLine, HelpWinsOverEverythingElse) {
    for (const auto& args : std::vector<std::vector<std::string_view>>{{"--help"}, {"-h"}, {"--bogus", "--help"}}) {
        const CommandLine line = Parse(args);
        EXPECT_EQ(line.action, CommandLine::Action::ShowHelp);
        EXPECT_EQ(line.ExitCode(), 0);
    }
    EXPECT_NE(CommandLineHelp().find("--until-idle SECONDS"), std::string_view::npos);
}

TEST(CommandLine, VersionWinsOverEverythingButHelp) {
    for (const auto& args : std::vector<std::vector<std::string_view>>{{"--version"}, {"--zoom", "9", "--version"}}) {
        const CommandLine line = Parse(args);
        EXPECT_EQ(line.action, CommandLine::Action::ShowVersion);
        EXPECT_EQ(line.ExitCode(), 0);
    }
    EXPECT_EQ(Parse({"--version", "--help"}).action, CommandLine::Action::ShowHelp);
    // help2man reads the first line as name, package and version, and the license from the rest.
    EXPECT_EQ(CommandLineVersion("tessary-device", "1.2.3.4"),
              "tessary-device (Tessary) 1.2.3.4\n"
              "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST(CommandLine, ZoomsAreWholeNumbersAndTheSnapshotStaysAtOneUnlessAsked) {
    const CommandLine none = Parse({});
    EXPECT_FALSE(none.options.zoom) << "the desktop's scale decides";
    EXPECT_EQ(none.options.snapshotZoom, 1);
    const CommandLine both = Parse({"--zoom", "3", "--snapshot", "a.png", "--snapshot-zoom=4"});
    ASSERT_EQ(both.action, CommandLine::Action::Run) << both.error;
    EXPECT_EQ(both.options.zoom, 3);
    EXPECT_EQ(both.options.snapshotZoom, 4);
    EXPECT_EQ(Parse({"--zoom", "2", "--snapshot", "a.png"}).options.snapshotZoom, 1) << "--zoom is the window's only";
}

TEST(CommandLine, TheFirmwareCheckReadsEveryOption) {
    const CommandLine line = Parse({"--headless", "--port", "Com3", "--connect", "--for", "5", "--print", "--snapshot",
                                    "lcd.png", "--record=cap.bin", "--force", "--no-box", "--module", "20x4", "--theme",
                                    "blue", "--expect", "Hello", "\\xDF line 2"});
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.error;
    const CommandLineOptions& o = line.options;
    EXPECT_TRUE(o.headless && o.connect && o.print && o.force && o.noBox);
    EXPECT_EQ(o.port, "Com3");
    EXPECT_EQ(o.forSeconds, 5.0);
    EXPECT_FALSE(o.untilIdleSeconds);
    EXPECT_EQ(o.snapshot, "lcd.png");
    EXPECT_EQ(o.record, "cap.bin");
    EXPECT_EQ(o.module, "20x4");
    EXPECT_EQ(o.theme, "blue");
    EXPECT_EQ(o.expect, (std::vector<std::string>{"Hello", "\\xDF line 2"}));
}

TEST(CommandLine, RecordWritesTheHeaderAndRecordRawTheBareStream) {
    struct Case {
        std::vector<std::string_view> args;
        bool raw;
    };
    for (const Case& c : {Case{{"--connect", "--record", "a.bin"}, false},
                          Case{{"--connect", "--record-raw=a.bin", "--force"}, true}}) {
        const CommandLine line = Parse(c.args);
        ASSERT_EQ(line.action, CommandLine::Action::Run) << line.error;
        EXPECT_EQ(line.options.record, "a.bin");
        EXPECT_EQ(line.options.recordRaw, c.raw);
        EXPECT_EQ(line.options.RecordOption(), c.raw ? "--record-raw" : "--record");
    }
}

TEST(CommandLine, ExpectTakesRowsUpToTheNextOptionAndAtMostFour) {
    const CommandLine one = Parse({"--expect", "Top", "--print"});
    ASSERT_EQ(one.action, CommandLine::Action::Run) << one.error;
    EXPECT_EQ(one.options.expect, std::vector<std::string>{"Top"});
    EXPECT_TRUE(one.options.print);
    const CommandLine four = Parse({"--expect", "1", "2", "", "4", "--print"});
    ASSERT_EQ(four.action, CommandLine::Action::Run) << four.error;
    EXPECT_EQ(four.options.expect, (std::vector<std::string>{"1", "2", "", "4"}));
    const CommandLine five = Parse({"--expect", "1", "2", "3", "4", "5"});
    EXPECT_EQ(five.action, CommandLine::Action::Fail);
    EXPECT_EQ(five.error, "--expect: at most four rows, as many as the tallest glass has (16x4, 20x4); one more: 5");
    const CommandLine replay = Parse({"--replay", "a.bin", "--fast", "--until-idle", "0.25", "--headless"});
    ASSERT_EQ(replay.action, CommandLine::Action::Run) << replay.error;
    EXPECT_TRUE(replay.options.ConnectsAtStart());
    EXPECT_EQ(replay.options.untilIdleSeconds, 0.25);
}

TEST(CommandLine, TheSessionManagersRestartSwitchIsAccepted) {
    const CommandLine line = Parse({"/RestartByRestartManager:{0b5c}"});
    EXPECT_EQ(line.action, CommandLine::Action::Run) << line.error;
}

TEST(CommandLine, FilesAreCheckedBeforeAnythingStarts) {
    const auto dir = std::filesystem::temp_directory_path() / ("tessary-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string existing = (dir / "existing.bin").string();
    std::ofstream(existing) << "x";
    CommandLineOptions options;
    std::string error;
    options.record = existing;
    EXPECT_FALSE(CheckCommandLineFiles(options, error));
    EXPECT_EQ(error, "--record: " + existing + " exists (add --force to replace it)");
    options.force = true;
    EXPECT_TRUE(CheckCommandLineFiles(options, error));
    options.replay = (dir / "missing.bin").string();
    EXPECT_FALSE(CheckCommandLineFiles(options, error));
    EXPECT_EQ(error, "--replay: cannot read " + options.replay);
    std::filesystem::remove_all(dir);
}

} // namespace
