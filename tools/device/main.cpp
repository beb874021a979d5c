// tessary-device: a virtual capture device on a pseudo-terminal.

#include "app/command_line.h"
#include "platform/serial_device.h"
#include "tools/device/device_line.h"
#if TESSARY_HAVE_AVR
#include "tools/device/board_device_run.h"
#endif
#include "tools/device/scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tessary-device [--as ComN] [--fast] [--lose N] [--script FILE | --replay FILE]
       tessary-device [--as ComN] [--fast] --avr FILE [--lcd PINS] [--mcu NAME] [--clock HZ] [--uart PATH]

A virtual capture device: the device's end of the serial line, on a pseudo-terminal set to
115200 baud, 8 data bits, no parity, one stop bit. It prints the terminal's path on the first line
of its output, then waits. Every start byte 0xF5 it receives is answered with 0x5F, and the
transfers of the chosen scenario follow as frames, from the beginning: two bytes per transfer
(control byte with bit 0 R/W and bit 1 RS, then D7-D0) while the controller is 8 bits wide, two
such pairs (one per nibble, on D7-D4) once a function set has made it 4 bits wide. The width
starts at 8 bits after every start, as the receiver's does.

Options:
  --as ComN       link the terminal as the COM name N (1 to 256) in the port-link directory,
                  $XDG_CONFIG_HOME/tessary/ports/comN (default ~/.config/tessary/ports/comN),
                  creating the directory (mode 0700) if needed. The link goes when the device
                  ends, also on Ctrl+C, SIGTERM, SIGHUP or SIGQUIT. Tessary then opens the port
                  as "ComN". An existing link is replaced only if a device that has ended made
                  it, or if it points at a pseudo-terminal that is gone; a link to anything else
                  (such as one you made to an adapter) is left alone and the device does not start.
  --fast          send as fast as the terminal takes bytes; default: paced at the line rate,
                  11,520 bytes a second. The scenario's pauses are kept either way.
  --script FILE   play a script of transfers (below) once after each start.
  --replay FILE   send a recording's stream of frames once after each start: a file with a
                  header as tessary --record writes it (with times, each part at its own time
                  unless --fast), or a bare stream as it stands.
  --lose N        on the timed link, drop the N-th transfer (from 1) after each timed start and
                  report it in a loss record, as the board does when its buffers overflow.
  --help          this text.
  --version       the program's name, version and license.

Your firmware as the device (Linux, where built with simavr):
  --avr FILE      run FILE (.elf or .hex) on a simulated board and report its LCD's bus cycles
                  as frames, as a capture device on the board would. Each start byte is a
                  power-on: board and LCD start from reset, so the frames begin with the
                  firmware's own initialisation. Before the first start byte the board is off.
                  In step with the wall clock; with --fast as fast as the line takes the frames.
                  A firmware that makes more frames than the line carries runs slower than the
                  wall clock rather than losing frames. Reads (R/W high) are answered by a
                  model of the module: busy flag and address counter, or RAM data; busy lasts
                  the datasheet's execution times at 270 kHz. The LCD controller's timing is
                  checked and each finding is written to standard error (the first 20).
  --lcd PINS      the LCD's wiring: rs=12,en=11,d4=5,d5=4,d6=3,d7=2 (the default) in the
                  board's pin numbers (0-13 and A0-A5 on an Uno or Nano, 0-53 and A0-A15 on a
                  Mega) or port pins (PB4); rw= if R/W is wired (tied low otherwise), d0-d3 for
                  8-bit wiring; or i2c[:ADDRESS][:LAYOUT] for a PCF8574 backpack on the I2C bus
                  (address 0x20-0x27 or 0x38-0x3F, default 0x27; layouts: standard (P0 RS, P1
                  R/W, P2 E, P3 backlight, P4-P7 D4-D7), d0-rs4 and d0-e4 (D4-D7 on P0-P3, RS
                  P4 or P6, R/W P5, E P6 or P4, backlight P7 active low))
  --mcu NAME      atmega328p (Uno, Nano; the default) or atmega2560 (Mega 2560)
  --clock HZ      the board's clock (default 16000000)
  --uart PATH     write the firmware's serial output (UART0) to PATH (a file or a terminal);
                  default: standard output, after the terminal's path

Without --script or --replay the built-in demo plays, forever: a 4-bit host's power-on init by
instruction (three single 0x3 nibbles and a 0x2 sent while the controller is still 8 bits wide,
each as a 2-byte frame), eight custom characters defined through set CGRAM address and shown on
line 2 (codes 0x00-0x07), a banner on line 1, the cursor walking under the custom characters,
the blinking block, the display shifted left and back, then a live clock hh:mm:ss on line 2
between two custom characters that changes every second, and a busy-flag read before every
instruction. Every minute it starts over from the init.

Script syntax: one transfer per line; numbers in decimal or 0x hexadecimal; # starts a comment,
on a line of its own or after a transfer.
  instruction V   write V to the instruction register
  data V          write V to the data register
  text "..."      one data write per character; \" \\ and \xNN are escapes
  read [V]        read of the busy flag and address; the device reports V (default 0)
  readdata [V]    read of the data register; the device reports V (default 0)
  nibble V        one lone bus cycle with the nibble V (0 to 15) on D7-D4, RS and R/W 0, as a
                  4-bit host's init sends them while the controller is 8 bits wide
  pause MS        the bus is quiet for MS milliseconds
Transfers go out whole at the current width: after "instruction 0x28" each one is two nibble
cycles. Example, a 4-bit host:
  nibble 3
  nibble 3
  nibble 3
  nibble 2
  instruction 0x28
  instruction 0x0C
  instruction 0x01
  text "Hello, world"    # twelve data writes

The timed link: a request 0xF6 0x54 0x4C version rate is answered with the grant
0xF6 0x54 0x4C 0x01 rate (rate 1: 1,000,000 baud, set on the terminal; the rate is nominal on a
pseudo-terminal); then 0xF7 0xF7 0xF7 starts the scenario as timed-link frames: the identity
first, then each transfer with its time (see docs/timed-link.md): the demo's as a host that
waits for the controller after each transfer would make them, a script's when they are sent, back
to back but for its pauses. A recording's raw stream is not sent on the timed link. Any later 0xF5
goes back to the default protocol.

Exit status: 0 when ended by Ctrl+C, SIGTERM, SIGHUP or SIGQUIT; 1 when it cannot start (a file,
the script, the terminal or the link) or the terminal fails; 2 bad usage.
)";

struct Options {
#if TESSARY_HAVE_AVR
    BoardOptions board;
#endif
    unsigned comNumber = 0;
    bool fast = false;
    unsigned lose = 0;
    std::string script;
    std::string replay;
    bool help = false;
};

std::u16string Widened(std::string_view text) {
    return {text.begin(), text.end()};
}

constexpr int kExitUsage = 2;

#if TESSARY_HAVE_AVR
// A board option and its value: what is wrong with it, empty when nothing is, "-" when arg is no
// board option.
std::string TakeBoardOption(std::string_view arg, const char* value, BoardOptions& board) {
    if (arg == "--avr") {
        board.firmware = value;
    } else if (arg == "--lcd") {
        board.lcd = value;
    } else if (arg == "--mcu") {
        board.mcu = value;
    } else if (arg == "--uart") {
        board.uart = value;
    } else if (arg == "--clock") {
        char* end = nullptr;
        const unsigned long hz = std::strtoul(value, &end, 10);
        if (end == value || *end != '\0' || hz < 1000 || hz > 32'000'000) {
            return "--clock: a clock in Hz from 1000 to 32000000, not " + std::string(value);
        }
        board.clockHz = static_cast<std::uint32_t>(hz);
    } else {
        return "-";
    }
    return {};
}
#endif

std::string CheckSources(const Options& options) {
    if (!options.script.empty() && !options.replay.empty()) {
        return "--script and --replay: give one of them";
    }
#if TESSARY_HAVE_AVR
    const BoardOptions& board = options.board;
    if (board.firmware.empty()) {
        return board.lcd.empty() && board.mcu.empty() && !board.clockHz && board.uart.empty()
                   ? std::string()
                   : "--lcd, --mcu, --clock and --uart: only with --avr";
    }
    if (!options.script.empty() || !options.replay.empty()) {
        return "--avr: not with --script or --replay";
    }
    return CheckBoardOptions(board);
#else
    return {};
#endif
}

// --lose N: the transfer to drop, from 1.
std::string TakeLose(const std::string& value, unsigned& lose) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || number == 0 || number > 1000000) {
        return "--lose: not a transfer number from 1 to 1000000: " + value;
    }
    lose = static_cast<unsigned>(number);
    return {};
}

// The scenario road's options that take a value; "-" when arg is none of them.
std::string TakeScenarioOption(std::string_view arg, const char* value, Options& options) {
    if (arg == "--as") {
        options.comNumber = platform::ComPortNumber(Widened(value));
        return options.comNumber == 0 ? "--as: not a COM name from Com1 to Com256: " + std::string(value)
                                      : std::string();
    }
    if (arg == "--lose") {
        return TakeLose(value, options.lose);
    }
    if (arg == "--script" || arg == "--replay") {
        (arg == "--script" ? options.script : options.replay) = value;
        return {};
    }
    return "-";
}

bool TakesValue(std::string_view arg) {
    return arg == "--as" || arg == "--script" || arg == "--replay" || arg == "--avr" || arg == "--lcd" ||
           arg == "--mcu" || arg == "--clock" || arg == "--uart" || arg == "--lose";
}

// What is wrong with the command line; empty when nothing is.
std::string ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool takesValue = TakesValue(arg);
        if (takesValue && i + 1 >= argc) {
            return std::string(arg) + ": needs a value";
        }
        const char* const value = takesValue ? argv[i + 1] : "";
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (std::string error = TakeScenarioOption(arg, value, options); error != "-") {
            if (!error.empty()) {
                return error;
            }
            ++i;
#if TESSARY_HAVE_AVR
        } else if (std::string boardError = TakeBoardOption(arg, value, options.board); boardError != "-") {
            if (!boardError.empty()) {
                return boardError;
            }
            ++i;
#endif
        } else {
            return std::string(arg) + (arg.starts_with("-") ? ": unknown option" : ": unexpected argument");
        }
    }
    return CheckSources(options);
}

// The whole file; on failure what is wrong, naming the file.
bool ReadWholeFile(const std::string& path, std::string& contents, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    contents = text.str();
    if (!file.good() && !file.eof()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

std::unique_ptr<CDeviceScenario> MakeScenario(const Options& options) {
    if (options.script.empty() && options.replay.empty()) {
        return std::make_unique<CDemoScenario>(LocalClockText);
    }
    std::string contents;
    std::string error;
    if (!ReadWholeFile(options.script.empty() ? options.replay : options.script, contents, error)) {
        std::fprintf(stderr, "tessary-device: %s\n", error.c_str());
        return nullptr;
    }
    std::vector<DeviceStep> steps;
    if (!options.replay.empty()) {
        Recording recording;
        if (!ParseRecording(std::vector<std::uint8_t>(contents.begin(), contents.end()), recording, error)) {
            std::fprintf(stderr, "tessary-device: %s: %s\n", options.replay.c_str(), error.c_str());
            return nullptr;
        }
        return std::make_unique<CStepScenario>(RecordingSteps(recording));
    }
    if (!ParseScript(contents, steps, error)) {
        std::fprintf(stderr, "tessary-device: %s: %s\n", options.script.c_str(), error.c_str());
        return nullptr;
    }
    return std::make_unique<CStepScenario>(std::move(steps));
}

// The demo, a script or a recording on the device's terminal, until a signal comes.
int RunScenario(const Options& options) {
    const std::unique_ptr<CDeviceScenario> scenario = MakeScenario(options);
    if (!scenario) {
        return EXIT_FAILURE; // MakeScenario has said why
    }
    const CSignalWatch signals;
    const CPseudoTerminal terminal;
    if (signals.Descriptor() < 0 || !terminal.IsOpen()) {
        std::fprintf(stderr, "tessary-device: cannot set up the pseudo-terminal\n");
        return EXIT_FAILURE;
    }
    CPortLink link;
    std::string error;
    if (options.comNumber != 0 && !link.Create(options.comNumber, terminal.Path(), error)) {
        std::fprintf(stderr, "tessary-device: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    std::printf("%s\n", terminal.Path().c_str());
    if (!link.Path().empty()) {
        std::printf("linked as Com%u: %s\n", options.comNumber, link.Path().c_str());
    }
    std::fflush(stdout);
    CDevicePlayer player(terminal.Master(), signals.Descriptor(), *scenario, options.fast, options.lose);
    return player.Run();
}

#if TESSARY_HAVE_AVR
// The simulated board on the device's terminal, until a signal comes.
int RunBoard(Options& options) {
    const CSignalWatch signals;
    if (signals.Descriptor() < 0) {
        std::fprintf(stderr, "tessary-device: cannot watch for signals\n");
        return EXIT_FAILURE;
    }
    options.board.fast = options.fast;
    return RunBoardDevice(options.board, signals.Descriptor(), options.comNumber);
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::fputs(CommandLineVersion("tessary-device", TESSARY_VERSION).c_str(), stdout);
        return EXIT_SUCCESS;
    }
    Options options;
    const std::string usage = ParseOptions(argc, argv, options);
    if (std::any_of(argv + 1, argv + argc, [](std::string_view a) { return a == "--help" || a == "-h"; })) {
        std::fputs(kHelp.data(), stdout);
        return EXIT_SUCCESS;
    }
    if (!usage.empty()) {
        std::fprintf(stderr, "tessary-device: %s (see --help)\n", usage.c_str());
        return kExitUsage;
    }
#if TESSARY_HAVE_AVR
    if (!options.board.firmware.empty()) {
        return RunBoard(options);
    }
#endif
    return RunScenario(options);
}
