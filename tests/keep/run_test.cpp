// The program itself, run as firmware CI would run it: no display, the command line only.
#include "tests/keep/keep_support.h"
#include "tests/support/device_process.h"
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace keep_test;
using tessary_test::FileText;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string everythingOnErr; // err holds only the program's own lines
};

// A program run as a CI job runs it, with no display.
Outcome RunProgram(const ScratchFolder& scratch, std::vector<std::string> args,
                   const std::function<void(pid_t)>& whileRunning = {}) {
    const tessary_test::ProgramOutcome run = tessary_test::RunProgram(
        scratch.File(""), std::move(args), {.withoutDisplay = true, .whileRunning = whileRunning});
    return {run.exitCode, run.out, tessary_test::LinesStartingWith(run.err, {"tessary: ", "Try "}), run.err};
}

Outcome Tessary(const ScratchFolder& scratch, std::vector<std::string> args,
                const std::function<void(pid_t)>& whileRunning = {}) {
    args.insert(args.begin(), TESSARY_PROGRAM);
    return RunProgram(scratch, std::move(args), whileRunning);
}

const std::string kFourBitRows = std::string(kFourBitTop) + "\n\\xDF\\x7E line 2 \\xFF\n";

TEST(TessaryRun, HelpAndUsageErrorsNeedNoDisplay) {
    ScratchFolder scratch;
    const Outcome help = Tessary(scratch, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tessary [OPTION]...\n"));
    const Outcome bad = Tessary(scratch, {"--port", "Com3", "--for", "soon"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "tessary: --for: not a number of seconds: soon\nTry 'tessary --help'.\n");
    EXPECT_TRUE(bad.out.empty());
    const Outcome window = Tessary(scratch, {"--port", "Com3"});
    EXPECT_EQ(window.exitCode, 1);
    EXPECT_EQ(window.err, "tessary: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                          "--headless runs without one\n");
}

// Both programs answer --version as help2man reads it, with the license.
TEST(TessaryRun, VersionNamesTheProgramTheVersionAndTheLicense) {
    ScratchFolder scratch;
    for (const std::string program : {TESSARY_PROGRAM, TESSARY_DEVICE_PROGRAM}) {
        const std::string name = std::filesystem::path(program).filename().string();
        const Outcome run = RunProgram(scratch, {program, "--version"});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_TRUE(run.out.starts_with(name + " (Tessary) " TESSARY_VERSION "\n")) << run.out;
        EXPECT_NE(run.out.find("\nLicense GPLv3+: GNU GPL version 3 or later"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nThere is NO WARRANTY"), std::string::npos) << run.out;
        EXPECT_EQ(run.everythingOnErr, "") << name;
    }
}

TEST(TessaryRun, AnExistingRecordingIsNotReplacedWithoutForce) {
    ScratchFolder scratch;
    const std::string existing = scratch.Write("old.bin", {1, 2, 3});
    const Outcome run = Tessary(scratch, {"--headless", "--connect", "--record", existing, "--for", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tessary: --record: " + existing + " exists (add --force to replace it)\n");
    EXPECT_EQ(scratch.Read("old.bin"), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A recording that cannot be written fails the run, whether the write fails during it or at the
// last flush: a CI job must not pass with its recording cut short.
TEST(TessaryRun, ARecordingThatCannotBeWrittenFailsTheRun) {
    ScratchFolder scratch;
    const std::string recording = scratch.Write("session.bin", DeviceBytes(kFourBitHost));
    const Outcome run = Tessary(scratch, {"--headless", "--no-box", "--replay", recording, "--fast", "--until-idle",
                                          "0.3", "--record", "/dev/full", "--force", "--print"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("tessary: The recording stopped: /dev/full: "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, kFourBitRows) << "the run's other outputs are still written";
}

TEST(TessaryRun, HeadlessReplayOfAFourBitSessionPrintsTheRowsAndTheExactPanel) {
    ScratchFolder scratch;
    const std::string recording = scratch.Write("session.bin", DeviceBytes(kFourBitHost));
    const std::string picture = scratch.File("lcd.png");
    // At the line rate, through the same port path a device takes.
    const Outcome run = Tessary(
        scratch, {"--headless", "--replay", recording, "--until-idle", "0.5", "--print", "--snapshot", picture});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kFourBitRows);
    EXPECT_EQ(run.err, "tessary: Connected.\n") << "messages go to standard error without a window";
    EXPECT_EQ(run.everythingOnErr, run.err) << "and nothing but the program's own, with no desktop session either";
    EXPECT_TRUE(PngShows(picture, ExpectedPanel(kFourBitTop, kFourBitBottom)));
}

// The snapshot is at the panel's own pixels unless a zoom is asked for; the window's zoom is not it.
TEST(TessaryRun, TheSnapshotIsZoomedOnlyWhenAsked) {
    ScratchFolder scratch;
    const std::string recording = scratch.Write("session.bin", DeviceBytes(kFourBitHost));
    const platform::DibImage panel = ExpectedPanel(kFourBitTop, kFourBitBottom);
    platform::DibImage zoomed = platform::DibImage::Create(panel.Width() * 3, panel.Height() * 3);
    for (int y = 0; y < zoomed.Height(); ++y) {
        for (int x = 0; x < zoomed.Width(); ++x) {
            zoomed.SetPixel(x, y, panel.Pixel(x / 3, y / 3));
        }
    }
    const std::vector<std::string> run = {"--headless", "--no-box",     "--replay", recording,
                                          "--fast",     "--until-idle", "0.3",      "--snapshot"};
    const auto with = [&](const std::string& file, std::vector<std::string> more) {
        std::vector<std::string> args = run;
        args.push_back(scratch.File(file));
        args.insert(args.end(), more.begin(), more.end());
        return Tessary(scratch, args);
    };
    EXPECT_EQ(with("zoomed.png", {"--snapshot-zoom", "3"}).exitCode, 0);
    EXPECT_TRUE(PngShows(scratch.File("zoomed.png"), zoomed));
    EXPECT_EQ(with("window-zoom.png", {"--zoom", "4"}).exitCode, 0);
    EXPECT_TRUE(PngShows(scratch.File("window-zoom.png"), panel));
}

// In the module view the rows printed and checked are the glass's: an 8x2 glass shows 8 columns.
TEST(TessaryRun, TheModuleViewPrintsAndChecksTheGlassRows) {
    ScratchFolder scratch;
    const std::string recording = scratch.Write("session.bin", DeviceBytes(kFourBitHost));
    const Outcome run = Tessary(scratch, {"--headless", "--no-box", "--module", "8x2", "--replay", recording, "--fast",
                                          "--until-idle", "0.3", "--print", "--expect", "Hello, 4", "\\xDF\\x7E line"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Hello, 4\n\\xDF\\x7E line\n");
}

// A 4-row glass is checked to its last row; more rows than a panel has never pass.
TEST(TessaryRun, ExpectChecksEveryRowOfTheGlassAndNoMore) {
    ScratchFolder scratch;
    const std::string recording =
        scratch.Write("rows.bin", DeviceBytes("instruction 0x38\ninstruction 0x0C\ninstruction 0x01\ntext \"top\"\n"
                                              "instruction 0xC0\ntext \"two\"\ninstruction 0x94\ntext \"three\"\n"
                                              "instruction 0xD4\ntext \"four\"\n"));
    const std::vector<std::string> run = {"--headless", "--no-box",     "--replay", recording,
                                          "--fast",     "--until-idle", "0.3"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = run;
        args.insert(args.end(), more.begin(), more.end());
        return Tessary(scratch, args);
    };
    const Outcome all = with({"--module", "20x4", "--expect", "top", "two", "three", "four"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    const Outcome wrongFourth = with({"--module", "20x4", "--expect", "top", "two", "three", "for"});
    EXPECT_EQ(wrongFourth.exitCode, 1);
    EXPECT_NE(wrongFourth.err.find("row 4 shows \"four\", expected \"for\""), std::string::npos) << wrongFourth.err;
    const Outcome tooMany = with({"--expect", "top", "two", ""});
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_NE(tooMany.err.find("tessary: --expect: 3 rows expected, the panel shows 2\n"), std::string::npos)
        << tooMany.err;
}

TEST(TessaryRun, ExpectDecidesTheExitCode) {
    ScratchFolder scratch;
    const std::string recording = scratch.Write("session.bin", DeviceBytes(kFourBitHost));
    const Outcome pass = Tessary(scratch, {"--headless", "--no-box", "--replay", recording, "--fast", "--until-idle",
                                           "0.3", "--expect", "Hello, 4-bit!  ", "\\xDF\\x7E line 2 \\xff"});
    EXPECT_EQ(pass.exitCode, 0) << pass.err;
    EXPECT_EQ(pass.err, "") << "--no-box keeps \"Connected.\" quiet";
    const Outcome firstRowOnly =
        Tessary(scratch, {"--headless", "--replay", recording, "--fast", "--until-idle", "0.3", "--expect", "Hello"});
    EXPECT_EQ(firstRowOnly.exitCode, 1);
    EXPECT_NE(firstRowOnly.err.find("tessary: --expect: row 1 shows \"Hello, 4-bit!\", expected \"Hello\"\n"),
              std::string::npos)
        << firstRowOnly.err;
    const Outcome wrongSecond = Tessary(scratch, {"--headless", "--replay", recording, "--fast", "--until-idle", "0.3",
                                                  "--expect", "Hello, 4-bit!", "line 2"});
    EXPECT_EQ(wrongSecond.exitCode, 1);
    EXPECT_NE(wrongSecond.err.find("row 2 shows \"\\xDF\\x7E line 2 \\xFF\", expected \"line 2\""), std::string::npos);
}

TEST(TessaryRun, ARecordingOfALiveCaptureReplaysToTheSameScreen) {
    ScratchFolder scratch;
    // About a third of a second of a busy host at the line rate, after the 4-bit session.
    std::string script = kFourBitHost;
    for (int i = 0; i < 300; ++i) {
        script += "instruction 0x80\ntext \"" + std::to_string(1000 + i).substr(1) + "\"\n";
    }
    // --record writes the header, --record-raw the bare stream of the first format; both play.
    for (const std::string option : {"--record", "--record-raw"}) {
        SCOPED_TRACE(option);
        const tessary_test::CScriptedDevice device(script, false);
        const std::string recording = scratch.File("live.bin");
        const Outcome live =
            Tessary(scratch, {"--headless", "--port", device.Path(), "--connect", option, recording, "--force",
                              "--until-idle", "1", "--print", "--snapshot", scratch.File("live.png")});
        ASSERT_EQ(live.exitCode, 0) << live.err;
        EXPECT_EQ(live.out, "299lo, 4-bit!\n\\xDF\\x7E line 2 \\xFF\n");
        const Recording written = ParsedRecording(scratch.Read("live.bin"));
        EXPECT_EQ(written.hasHeader, option == "--record");
        EXPECT_EQ(written.header.source, option == "--record" ? RecordingSource::Port : RecordingSource::Unknown);
        EXPECT_FALSE(written.header.IsTimed());
        EXPECT_EQ(written.stream, DeviceBytes(script)) << "every byte after the acknowledgement, in order";

        const Outcome replay = Tessary(scratch, {"--headless", "--replay", recording, "--fast", "--until-idle", "0.5",
                                                 "--print", "--snapshot", scratch.File("replay.png")});
        EXPECT_EQ(replay.exitCode, 0) << replay.err;
        EXPECT_EQ(replay.out, live.out);
        EXPECT_TRUE(PngShows(scratch.File("replay.png"), ExpectedPanel("299lo, 4-bit!", kFourBitBottom)));
        EXPECT_TRUE(PngShows(scratch.File("live.png"), ExpectedPanel("299lo, 4-bit!", kFourBitBottom)));
    }
}

// --timed against a device that grants it: the rows come whole, a loss the device reports is
// said on standard error, and a recording of the capture keeps the device's times and replays to
// the same screen.
TEST(TessaryRun, ATimedCaptureEndToEnd) {
    ScratchFolder scratch;
    const tessary_test::CScriptFile script(kFourBitHost);
    const tessary_test::CScriptFile lossScript("instruction 0x38\ninstruction 0x0C\ntext \"Timed\"\n");
    {
        tessary_test::CDeviceProcess device({"--script", script.Path()});
        const std::string recording = scratch.File("timed.bin");
        const Outcome live =
            Tessary(scratch, {"--headless", "--no-box", "--timed", "--port", device.ReadLine(), "--connect", "--record",
                              recording, "--until-idle", "1", "--expect", "Hello, 4-bit!", "\\xDF\\x7E line 2 \\xff"});
        EXPECT_EQ(live.exitCode, 0) << live.err;
        EXPECT_EQ(live.err, "");
        const Recording written = ParsedRecording(scratch.Read("timed.bin"));
        EXPECT_EQ(written.header.source, RecordingSource::TimedLink);
        EXPECT_EQ(written.header.ticksPerSecond, 1000000U);
        EXPECT_EQ(written.stream, DeviceBytes(kFourBitHost)) << "the frames the default protocol would have carried";
        const Outcome replay =
            Tessary(scratch, {"--headless", "--no-box", "--replay", recording, "--fast", "--until-idle", "0.5",
                              "--expect", "Hello, 4-bit!", "\\xDF\\x7E line 2 \\xff"});
        EXPECT_EQ(replay.exitCode, 0) << replay.err;
    }
    tessary_test::CDeviceProcess device({"--lose", "4", "--script", lossScript.Path()});
    const Outcome lossy = Tessary(scratch, {"--headless", "--no-box", "--timed", "--port", device.ReadLine(),
                                            "--connect", "--until-idle", "1", "--expect", "Tmed"});
    EXPECT_EQ(lossy.exitCode, 0) << lossy.err;
    EXPECT_NE(lossy.err.find("tessary: The device lost 1 transfers"), std::string::npos) << lossy.err;
}

// The device's times judge the host: a write right after a clear display is found, at its
// transfer; the same host waiting 5 ms after each transfer passes --check-timing. Without the
// timed link there are no times to judge, and --check-timing is a usage error (command-line tests).
TEST(TessaryRun, TimedLinkTimesJudgeWritesWhileBusy) {
    ScratchFolder scratch;
    const std::string host = "instruction 0x38\npause 5\ninstruction 0x0C\npause 5\ninstruction 0x01\n";
    const tessary_test::CScriptFile hasty(host + "data 0x41\npause 5\n");
    const tessary_test::CScriptFile patient(host + "pause 5\ndata 0x41\npause 5\n");
    {
        tessary_test::CDeviceProcess device({"--script", hasty.Path()});
        const Outcome run = Tessary(scratch, {"--headless", "--no-box", "--timed", "--check-timing", "--port",
                                              device.ReadLine(), "--connect", "--until-idle", "1", "--expect", "A"});
        EXPECT_EQ(run.exitCode, 1) << run.everythingOnErr;
        EXPECT_NE(run.everythingOnErr.find("transfer while busy: 1\n"), std::string::npos) << run.everythingOnErr;
        EXPECT_NE(run.everythingOnErr.find(", transfer 3: "), std::string::npos) << run.everythingOnErr;
    }
    tessary_test::CDeviceProcess device({"--script", patient.Path()});
    const Outcome run = Tessary(scratch, {"--headless", "--no-box", "--timed", "--check-timing", "--port",
                                          device.ReadLine(), "--connect", "--until-idle", "1", "--expect", "A"});
    EXPECT_EQ(run.exitCode, 0) << run.everythingOnErr;
    EXPECT_NE(run.everythingOnErr.find("Timing: 0 findings in 4 transfers"), std::string::npos) << run.everythingOnErr;
}

// A timed recording plays at its own times: the last record, three seconds on, has not come when
// a run that ends after a second without frames ends; with --fast it has.
TEST(TessaryRun, ATimedRecordingPlaysAtItsOwnPaceUnlessFast) {
    ScratchFolder scratch;
    std::vector<std::uint8_t> file = RecordingHeader{RecordingSource::SimulatedBoard, "test", 1000}.Encode();
    AppendTimedRecord(file, 0, DeviceBytes("instruction 0x38\ninstruction 0x0C\ntext \"A\"\n"));
    AppendTimedRecord(file, 3000, DeviceBytes("data 0x42\n"));
    const std::string recording = scratch.Write("timed.bin", file);
    for (const bool fast : {false, true}) {
        std::vector<std::string> args = {"--headless",   "--no-box", "--replay", recording,
                                         "--until-idle", "1",        "--print"};
        if (fast) {
            args.emplace_back("--fast");
        }
        const Outcome run = Tessary(scratch, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, fast ? "AB\n\n" : "A\n\n");
    }
}

TEST(TessaryRun, AReplayOfARecordingThisVersionCannotReadFails) {
    ScratchFolder scratch;
    std::vector<std::uint8_t> file = RecordingHeader{RecordingSource::Port, "later", 0}.Encode();
    file[8] = 9;
    const std::string recording = scratch.Write("later.bin", file);
    const Outcome run = Tessary(scratch, {"--headless", "--replay", recording, "--for", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "tessary: --replay: " + recording + ": a recording of format version 9; this program reads version 1\n");
}

TEST(TessaryRun, ATerminationSignalEndsTheRunWithItsOutputsAndACompleteRecording) {
    ScratchFolder scratch;
    const std::vector<std::uint8_t> session = DeviceBytes(kFourBitHost);
    const std::string recording = scratch.Write("session.bin", session);
    const std::string copy = scratch.File("copy.bin");
    const Outcome run = Tessary(
        scratch, {"--headless", "--replay", recording, "--record", copy, "--for", "600", "--print"}, [&](pid_t pid) {
            // Once the whole session has come, as a CI job's time limit would.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Read while it is written: a header not yet whole reads as not there yet.
            const auto streamSize = [&scratch] {
                Recording sofar;
                std::string error;
                return ParseRecording(scratch.Read("copy.bin"), sofar, error) ? sofar.stream.size() : 0;
            };
            while (streamSize() < session.size() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            kill(pid, SIGTERM);
        });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kFourBitRows);
    const Recording copied = ParsedRecording(scratch.Read("copy.bin"));
    EXPECT_EQ(copied.header.source, RecordingSource::Replay) << "a recording of a replay says so";
    EXPECT_EQ(copied.stream, session);
}

TEST(TessaryRun, APortThatDoesNotOpenFailsTheRun) {
    ScratchFolder scratch;
    const Outcome run =
        Tessary(scratch, {"--headless", "--port", scratch.File("no-such-port"), "--connect", "--for", "5"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tessary: cannot open " + scratch.File("no-such-port") +
                           ": no such device\ntessary: Error Opening Com Port\ntessary: the port did not open\n");
}

// The box keeps its words; the reason, with the holder's process id and name, goes beside it.
TEST(TessaryRun, APortHeldByAnotherProgramNamesTheHolder) {
    ScratchFolder scratch;
    const tessary_test::CScriptedDevice device("instruction 0x38\n", true);
    const std::string terminal = device.Path();
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(fd >= 0 ? 1 : 2);
    }
    // Until the holder has the terminal open (its program is then sleep).
    for (int i = 0; i < 500 && FileText("/proc/" + std::to_string(holder) + "/comm") != "sleep\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const Outcome run = Tessary(scratch, {"--headless", "--port", terminal, "--connect", "--for", "5"});
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tessary: cannot open " + terminal + ": held by another program: process " +
                           std::to_string(holder) +
                           " (sleep)\ntessary: Error Opening Com Port\ntessary: the port did not open\n");
}

// A terminal that never answers, as a port with nothing attached: the run must not pass, and the
// outputs show what the panel shows, a blank panel.
TEST(TessaryRun, AConnectThatIsNeverAnsweredFailsTheRunAndPrintsBlankRows) {
    ScratchFolder scratch;
    int master = -1, terminal = -1;
    std::array<char, 128> name{};
    ASSERT_EQ(openpty(&master, &terminal, name.data(), nullptr, nullptr), 0);
    const std::string picture = scratch.File("lcd.png");
    const Outcome run = Tessary(
        scratch, {"--headless", "--port", name.data(), "--connect", "--for", "1", "--print", "--snapshot", picture});
    close(master);
    close(terminal);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "\n\n");
    const std::regex said("tessary: no answer from the device on " + std::string(name.data()) +
                          ": the start byte 0xF5 had no acknowledgement in 1\\.[0-9] s\n");
    EXPECT_TRUE(std::regex_match(run.err, said)) << run.err;
    EXPECT_TRUE(PngShows(picture, ExpectedPanel("", "")));
}

// A device that is killed in the middle of a run ends it at once, with the reason, and fails it.
TEST(TessaryRun, ADeviceThatGoesAwayEndsAHeadlessRunWithTheReason) {
    ScratchFolder scratch;
    tessary_test::CScriptedDevice device(kFourBitHost, false);
    const auto started = std::chrono::steady_clock::now();
    const Outcome run =
        Tessary(scratch, {"--headless", "--no-box", "--port", device.Path(), "--connect", "--for", "50", "--print"},
                [&](pid_t) {
                    // Time for the program to start, connect and read the script's 14 ms of frames
                    // on a loaded machine too, before the cable is pulled.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                    device.Vanish();
                });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40)) << "it did not wait for --for";
    EXPECT_EQ(run.err, "tessary: the device on " + device.Path() +
                           " has gone (unplugged, ended, or its terminal hung up); nothing more will come from it\n");
    EXPECT_EQ(run.out, kFourBitRows) << "what came before it went is still shown";
}

// While the display is off the glass shows nothing: every view prints blank rows, and --expect
// does not pass on the display RAM's text.
TEST(TessaryRun, ADisplayThatIsOffPrintsBlankRowsInEveryView) {
    ScratchFolder scratch;
    const std::string recording =
        scratch.Write("off.bin", DeviceBytes("instruction 0x38\ninstruction 0x0C\ninstruction 0x01\ntext \"Hidden\"\n"
                                             "instruction 0xC0\ntext \"text\"\ninstruction 0x08\n"));
    const std::vector<std::vector<std::string>> views = {{}, {"--module", "16x2"}, {"--module", "20x4"}};
    for (const std::vector<std::string>& view : views) {
        SCOPED_TRACE(view.empty() ? "classic" : view[1]);
        std::vector<std::string> args = {"--headless", "--no-box",     "--replay", recording,
                                         "--fast",     "--until-idle", "0.3",      "--print"};
        args.insert(args.end(), view.begin(), view.end());
        const Outcome printed = Tessary(scratch, args);
        EXPECT_EQ(printed.exitCode, 0) << printed.err;
        EXPECT_EQ(printed.out, view.empty() || view[1] == "16x2" ? "\n\n" : "\n\n\n\n");
        args.insert(args.end(), {"--expect", "Hidden", "text"});
        const Outcome expected = Tessary(scratch, args);
        EXPECT_EQ(expected.exitCode, 1);
        EXPECT_NE(expected.err.find("tessary: --expect: row 1 shows \"\", expected \"Hidden\"\n"), std::string::npos)
            << expected.err;
    }
}

} // namespace
