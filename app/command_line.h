#pragma once
// The program's command line, read before the toolkit starts so that help and usage errors need
// no display. Parsing only: nothing here opens files or ports.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CommandLineOptions {
    std::string port;                       // --port: the text put into the port box
    bool connect = false;                   // --connect: "Open Port", then "Connect && Begin" at start-up
    bool noBox = false;                     // --no-box: "Connected." (and an import's notes) not shown
    std::string record;                     // --record FILE or --record-raw FILE
    bool recordRaw = false;                 // --record-raw: the bare stream, no header
    bool force = false;                     // --force: --record may replace an existing file
    std::string replay;                     // --replay FILE: played through an in-process pseudo-terminal
    bool fast = false;                      // --fast: the replay as fast as the line takes it
    std::string import;                     // --import FILE: a logic analyser's capture, played as a replay
    std::string channels;                   // --channels: which of the capture's channels are which lines
    std::string layout;                     // --layout: an I2C backpack's bit layout
    bool timed = false;                     // --timed: ask the device for the timed link
    bool headless = false;                  // --headless: no window on screen
    std::optional<double> forSeconds;       // --for
    std::optional<double> untilIdleSeconds; // --until-idle
    std::string snapshot;                   // --snapshot FILE.png, written on exit
    bool print = false;                     // --print: the visible rows on standard output, on exit
    std::vector<std::string> expect;        // --expect ROW..., as given (\xHH escapes allowed)
    std::string module;                     // --module SIZE, one of kModuleSizes
    std::string theme;                      // --theme NAME, one of kThemeNames
    std::optional<int> zoom;                // --zoom N: the panel's whole-number zoom, 1 to kMostZoom
    int snapshotZoom = 1;                   // --snapshot-zoom N
    std::string avr;                        // --avr FILE: firmware run on a simulated board
    std::string lcd;                        // --lcd PINS: the board's LCD wiring, checked
    std::string mcu;                        // --mcu NAME, one the simulated board offers
    std::optional<std::uint32_t> clockHz;   // --clock HZ
    bool checkTiming = false;               // --check-timing: a timing finding fails the run
    std::string uart;                       // --uart PATH: the board's serial output, not standard output

    // Start-up does something besides showing the window.
    bool ConnectsAtStart() const { return connect || !replay.empty() || !import.empty() || !avr.empty(); }
    // Played through a replay device of its own: a recording, or a capture turned into one.
    bool PlaysFile() const { return !replay.empty() || !import.empty(); }
    std::string_view RecordOption() const { return recordRaw ? "--record-raw" : "--record"; }
};

inline constexpr std::string_view kModuleSizes[] = {"16x2", "8x2", "16x1", "20x2", "24x2", "40x2", "16x4", "20x4"};
inline constexpr std::string_view kThemeNames[] = {"yellow-green", "blue"};
// --expect takes as many rows as the tallest glass has.
inline constexpr std::size_t kMostExpectedRows = 4;
// --zoom and --snapshot-zoom: whole-number enlargements up to this.
inline constexpr int kMostZoom = 4;

struct CommandLine {
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailure = 1;
    static constexpr int kExitUsage = 2;

    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Run;
    CommandLineOptions options;
    std::string error; // for Fail: "--option: reason"

    int ExitCode() const { return action == Action::Fail ? kExitUsage : kExitOk; }
};

// args holds the arguments after the program name.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

// The files the options name, checked before anything starts: a replay that can be read, a
// recording that would not replace a file without --force. False with the reason in error.
bool CheckCommandLineFiles(const CommandLineOptions& options, std::string& error);

// The text --help prints.
std::string_view CommandLineHelp();
// The text --version prints, in the form help2man reads: name and version, then the license.
std::string CommandLineVersion(std::string_view program, std::string_view version);
