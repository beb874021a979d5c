#include "app/command_line.h"

#include "app/screen_text.h"
#include "bus/pcf8574.h"
#include "platform/file_path.h"
#include "sim/pin_map.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

constexpr std::string_view kHelp = R"(Usage: tessary [OPTION]...

Shows, live, what a character LCD module shows (16x2 or seven other glass sizes), from the bus
transfers a capture device reports over a serial line. Without options the window opens and waits
for you.

Capture:
  --port NAME          put NAME into the port box (a COM name such as Com3, or a device path)
  --connect            at start-up, "Open Port" and then "Connect & Begin", as the buttons would
  --no-box             with --connect, --replay, --import or --avr: do not show the "Connected."
                       box (nor, with --import, the box about what a mid-session start assumed)
  --record FILE        write every byte received after the acknowledgement to FILE, as it comes
                       (flushed at least once a second, complete when the port closes), behind a
                       header that says what made the file: what tessary-device --replay and
                       tessary --replay play
  --record-raw FILE    the same without the header: the bare stream, as earlier versions wrote it
  --force              with --record or --record-raw: replace FILE if it exists
  --replay FILE        play a recording (with a header or bare) into the program through a port of
                       its own, as a device would; opens and connects at start-up
  --fast               with --replay or --import: as fast as the line takes it, not at 11,520 bytes
                       a second (nor at the recording's or capture's own times, when it has them);
                       with --avr: the board as fast as it can, not in step with the wall clock
  --timed              ask the device for the timed link (1,000,000 baud, each transfer with the
                       device's time, losses reported); a device that does not grant it is
                       spoken to as without this option. The window menu's "Timed link" item
                       asks for it too.

Logic-analyser captures:
  --import FILE        play a capture of the LCD's pins (a VCD, a sigrok session .sr or a Saleae
                       Logic 2 CSV export) as a replay, at the capture's own times: the bus cycles
                       at each fall of E, 4-bit or 8-bit, or an I2C backpack's from SDA and SCL.
                       What was assumed (a capture that starts mid-session) and the timing rules
                       the sample rate hides are written to standard error, and at the end of a
                       --headless run the timing findings. With --record FILE the capture is
                       written as a recording with its times
  --channels LIST      which channels are which lines, when their names do not say: rs=N, rw=N,
                       e=N, d0=N ... d7=N, or sda=N,scl=N; N is a channel's place in the file
                       (from 0) or its name. Without it, channels named RS, RW (R/W, WR), E (EN,
                       ENABLE), D0-D7 (DB0-DB7), SDA and SCL are found in any case
  --layout NAME        with an I2C capture: the backpack's bit layout, standard, d0-rs4 or d0-e4
                       (found from the traffic without it)

Running without a screen (firmware CI):
  --headless           no window on screen; message boxes are written to standard error instead
  --for SECONDS        end after SECONDS
  --until-idle SECONDS end once no frame has come for SECONDS
  --snapshot FILE.png  on exit, write the panel picture at its own pixels
  --snapshot-zoom N    with --snapshot: each pixel as an N by N block (1 to 4; default 1)
  --print              on exit, write the visible rows (the glass's in a module view) to standard
                       output, one a line, trailing spaces left out, codes other than printable
                       ASCII as \xHH; so are 0x5C (the ROM draws a yen sign there, and the
                       backslash begins an escape) and 0x7E (the ROM draws an arrow there).
                       While the display is off the rows are blank, as the panel shows them
  --expect ROW...      exit 0 only if the visible rows read so on exit, one argument a row from the
                       top, up to four (the most any glass has; same form as --print)

Your firmware without hardware (Linux, where built with simavr):
  --avr FILE           run FILE (.elf or .hex) on a simulated board and show its LCD; opens and
                       connects at start-up. With --headless, --for counts simulated seconds and
                       the board runs as fast as it can
  --lcd PINS           the LCD's wiring: rs=12,en=11,d4=5,d5=4,d6=3,d7=2 (the default) in the
                       board's pin numbers (0-13 and A0-A5 on an Uno or Nano) or port pins (PB4);
                       rw= if R/W is wired (tied low otherwise), d0-d3 for 8-bit wiring; or
                       i2c[:ADDRESS][:LAYOUT] for a PCF8574 backpack (0x27 and "standard" by
                       default; layouts standard, d0-rs4, d0-e4)
  --mcu NAME           atmega328p (Uno, Nano; the default) or atmega2560 (Mega 2560)
  --clock HZ           the board's clock (default 16000000)
  --check-timing       fail the run when the firmware breaks the LCD controller's timing (also
                       with --timed, where the device's times judge writes while busy only)
  --uart PATH          write the firmware's serial output (UART0) to PATH, not standard output

Views (kept for the window's view settings):
  --module SIZE        16x2, 8x2, 16x1, 20x2, 24x2, 40x2, 16x4 or 20x4
  --theme NAME         yellow-green or blue
  --zoom N             draw the panel N times its size, each dot a block of whole pixels (1 to 4;
                       default: the desktop's scale rounded down)

  --help               this text
  --version            the program's name, version and license

With --connect, a device that has not acknowledged the start byte when the run ends fails the
run: a message says how long it waited, and --print and --snapshot still write what the panel
shows (blank rows: the start resets the display to off). A device that goes away fails the run,
and ends a --headless run at once. Why a port did not open, or why a link went quiet, is written
to standard error, also while the window shows its box.

Exit status: 0 done (and --expect matched), 1 failure (a port, a file, a device that did not
answer or went away, --expect did not match, or with --check-timing a timing finding), 2 bad
usage.

Example, a check against a board on Com3:
  tessary --headless --port Com3 --connect --for 5 --print --snapshot lcd.png
Example, a check of firmware with no board, in 3 simulated seconds:
  tessary --headless --avr sketch.elf --for 3 --check-timing --expect "hello, world!"
)";

// One option's spelling and whether it takes a value.
struct KnownOption {
    std::string_view name;
    bool takesValue;
};

constexpr KnownOption kOptions[] = {
    {"--port", true},     {"--connect", false},   {"--no-box", false},       {"--record", true},
    {"--force", false},   {"--replay", true},     {"--fast", false},         {"--headless", false},
    {"--for", true},      {"--until-idle", true}, {"--snapshot", true},      {"--print", false},
    {"--expect", true},   {"--module", true},     {"--theme", true},         {"--help", false},
    {"--zoom", true},     {"--record-raw", true}, {"--snapshot-zoom", true}, {"--import", true},
    {"--channels", true}, {"--layout", true},     {"--avr", true},           {"--lcd", true},
    {"--mcu", true},      {"--clock", true},      {"--check-timing", false}, {"--uart", true},
    {"--timed", false},
};

const KnownOption* FindOption(std::string_view name) {
    const auto found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                    [name](const KnownOption& option) { return option.name == name; });
    return found == std::end(kOptions) ? nullptr : found;
}

std::string Joined(std::span<const std::string_view> names) {
    std::string text;
    for (const std::string_view name : names) {
        text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text;
}

class Parser {
public:
    explicit Parser(std::span<const std::string_view> args) : m_args(args) {}

    CommandLine Parse() {
        if (std::any_of(m_args.begin(), m_args.end(), [](std::string_view a) { return a == "--help" || a == "-h"; })) {
            m_result.action = CommandLine::Action::ShowHelp;
            return m_result;
        }
        if (std::find(m_args.begin(), m_args.end(), "--version") != m_args.end()) {
            m_result.action = CommandLine::Action::ShowVersion;
            return m_result;
        }
        while (m_next < m_args.size() && m_result.action == CommandLine::Action::Run) {
            TakeOne();
        }
        if (m_result.action == CommandLine::Action::Run) {
            CheckCombinations();
        }
        return m_result;
    }

private:
    void Fail(std::string_view option, std::string_view reason) {
        if (m_result.action != CommandLine::Action::Fail) {
            m_result.action = CommandLine::Action::Fail;
            m_result.error = std::string(option) + ": " + std::string(reason);
        }
    }

    void TakeOne() {
        std::string_view arg = m_args[m_next++];
        if (arg.starts_with(kRestartSwitch)) {
            return; // the session manager's restart command adds it; it asks for nothing here
        }
        std::optional<std::string_view> inlineValue;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            inlineValue = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        const KnownOption* const known = FindOption(arg);
        if (known == nullptr) {
            Fail(arg, arg.starts_with("-") ? "unknown option (see --help)" : "unexpected argument (see --help)");
            return;
        }
        if (std::find(m_seen.begin(), m_seen.end(), known->name) != m_seen.end()) {
            Fail(arg, "given more than once");
            return;
        }
        m_seen.push_back(known->name);
        if (!known->takesValue) {
            if (inlineValue) {
                Fail(arg, "takes no value");
            }
            Apply(arg, {});
            return;
        }
        if (!inlineValue) {
            if (m_next >= m_args.size() || m_args[m_next].starts_with("--")) {
                Fail(arg, "needs a value");
                return;
            }
            inlineValue = m_args[m_next++];
        }
        Apply(arg, *inlineValue);
    }

    void Apply(std::string_view name, std::string_view value) {
        CommandLineOptions& o = m_result.options;
        const std::pair<std::string_view, std::function<void()>> actions[] = {
            {"--port", [&] { o.port = NonEmpty(name, value); }},
            {"--connect", [&] { o.connect = true; }},
            {"--no-box", [&] { o.noBox = true; }},
            {"--record", [&] { TakeRecord(name, value, false); }},
            {"--record-raw", [&] { TakeRecord(name, value, true); }},
            {"--force", [&] { o.force = true; }},
            {"--replay", [&] { o.replay = NonEmpty(name, value); }},
            {"--fast", [&] { o.fast = true; }},
            {"--import", [&] { o.import = NonEmpty(name, value); }},
            {"--channels", [&] { o.channels = NonEmpty(name, value); }},
            {"--layout", [&] { o.layout = NonEmpty(name, value); }},
            {"--timed", [&] { o.timed = true; }},
            {"--headless", [&] { o.headless = true; }},
            {"--for", [&] { o.forSeconds = Seconds(name, value); }},
            {"--until-idle", [&] { o.untilIdleSeconds = Seconds(name, value); }},
            {"--snapshot", [&] { o.snapshot = NonEmpty(name, value); }},
            {"--print", [&] { o.print = true; }},
            {"--expect", [&] { TakeExpect(value); }},
            {"--module", [&] { o.module = OneOf(name, value, kModuleSizes, "size"); }},
            {"--theme", [&] { o.theme = OneOf(name, value, kThemeNames, "theme"); }},
            {"--zoom", [&] { o.zoom = Zoom(name, value); }},
            {"--snapshot-zoom", [&] { o.snapshotZoom = Zoom(name, value); }},
            {"--avr", [&] { o.avr = NonEmpty(name, value); }},
            {"--lcd", [&] { o.lcd = NonEmpty(name, value); }},
            {"--mcu", [&] { o.mcu = NonEmpty(name, value); }},
            {"--clock", [&] { o.clockHz = ClockHz(name, value); }},
            {"--check-timing", [&] { o.checkTiming = true; }},
            {"--uart", [&] { o.uart = NonEmpty(name, value); }},
        };
        for (const auto& [option, action] : actions) {
            if (option == name) {
                action();
            }
        }
    }

    void TakeRecord(std::string_view name, std::string_view value, bool raw) {
        CommandLineOptions& o = m_result.options;
        if (!o.record.empty()) {
            Fail(name, "give one of --record and --record-raw");
            return;
        }
        o.record = NonEmpty(name, value);
        o.recordRaw = raw;
    }

    std::string NonEmpty(std::string_view name, std::string_view value) {
        if (value.empty()) {
            Fail(name, "needs a value");
        }
        return std::string(value);
    }

    std::optional<double> Seconds(std::string_view name, std::string_view value) {
        double seconds = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (error != std::errc{} || end != value.data() + value.size() || !std::isfinite(seconds)) {
            Fail(name, "not a number of seconds: " + std::string(value));
        } else if (seconds <= 0 || seconds > kMaxSeconds) {
            Fail(name, "seconds must be more than 0 and at most 1000000");
        }
        return seconds;
    }

    int Zoom(std::string_view name, std::string_view value) {
        int zoom = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), zoom);
        if (error != std::errc{} || end != value.data() + value.size() || zoom < 1 || zoom > kMostZoom) {
            Fail(name, "a whole number from 1 to " + std::to_string(kMostZoom) + ", not " + std::string(value));
        }
        return zoom;
    }

    std::uint32_t ClockHz(std::string_view name, std::string_view value) {
        std::uint32_t hz = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), hz);
        if (error != std::errc{} || end != value.data() + value.size() || hz < kLeastClockHz || hz > kMostClockHz) {
            Fail(name, "a clock in Hz from 1000 to 32000000, not " + std::string(value));
        }
        return hz;
    }

    std::string OneOf(std::string_view name, std::string_view value, std::span<const std::string_view> allowed,
                      std::string_view what) {
        if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
            Fail(name,
                 "unknown " + std::string(what) + " \"" + std::string(value) + "\" (one of " + Joined(allowed) + ")");
        }
        return std::string(value);
    }

    // Rows after the first are the next arguments up to the next option, as many as the tallest
    // glass has.
    void TakeExpect(std::string_view first) {
        m_result.options.expect.emplace_back(first);
        while (m_next < m_args.size() && !m_args[m_next].starts_with("--")) {
            if (m_result.options.expect.size() == kMostExpectedRows) {
                Fail("--expect", "at most four rows, as many as the tallest glass has (16x4, 20x4); one more: " +
                                     std::string(m_args[m_next]));
                return;
            }
            m_result.options.expect.emplace_back(m_args[m_next++]);
        }
        for (const std::string& row : m_result.options.expect) {
            if (!UnescapeRowText(row)) {
                Fail("--expect", "a backslash must begin \\xHH with two hex digits: " + row);
            }
        }
    }

    // The board's options need --avr; the timing check also runs on a timed link's times.
    void CheckBoardOnly() {
        const CommandLineOptions& o = m_result.options;
        struct BoardOnly {
            bool given;
            std::string_view option;
            std::string_view needs;
        };
        const BoardOnly boardOnly[] = {{!o.lcd.empty(), "--lcd", "only with --avr"},
                                       {!o.mcu.empty(), "--mcu", "only with --avr"},
                                       {o.clockHz.has_value(), "--clock", "only with --avr"},
                                       {o.checkTiming && !o.timed, "--check-timing", "only with --avr or --timed"},
                                       {!o.uart.empty(), "--uart", "only with --avr"}};
        for (const BoardOnly& check : boardOnly) {
            if (check.given) {
                Fail(check.option, std::string(check.needs));
                return;
            }
        }
    }

    // --avr's own combinations; the wiring is checked against the board's microcontroller.
    void CheckBoard() {
        const CommandLineOptions& o = m_result.options;
        if (o.avr.empty()) {
            CheckBoardOnly();
        } else if (!o.replay.empty() || !o.port.empty() || o.connect) {
            Fail("--avr", "runs a board of its own and connects to it; leave out --port, --connect and --replay");
        } else if (o.headless && !o.forSeconds) {
            Fail("--avr", "with --headless needs --for SECONDS (simulated time)");
        } else {
            CheckWiring();
        }
    }

    void CheckWiring() {
        const CommandLineOptions& o = m_result.options;
        const McuInfo* const mcu = o.mcu.empty() ? &KnownMcus().front() : FindMcu(o.mcu);
        if (mcu == nullptr) {
            std::vector<std::string_view> names;
            for (const McuInfo& known : KnownMcus()) {
                names.push_back(known.name);
            }
            Fail("--mcu", "unknown microcontroller \"" + o.mcu + "\" (one of " + Joined(names) + ")");
            return;
        }
        std::vector<std::string_view> layouts;
        for (const ExpanderLayout& layout : kExpanderLayouts) {
            layouts.push_back(layout.name);
        }
        LcdWiring wiring;
        if (std::string error; !ParseLcdWiring(o.lcd.empty() ? kDefaultLcdPins : o.lcd, *mcu, layouts, wiring, error)) {
            Fail("--lcd", error);
        }
    }

    void CheckCombinations() {
        const CommandLineOptions& o = m_result.options;
        CheckBoard();
        if (m_result.action != CommandLine::Action::Run) {
            return;
        }
        if (!o.replay.empty() && !o.port.empty()) {
            Fail("--replay", "plays into a port of its own; leave out --port");
        } else if (!o.import.empty() && (!o.port.empty() || !o.replay.empty())) {
            Fail("--import", "plays into a port of its own; leave out --port and --replay");
        } else if (!o.import.empty() && !o.avr.empty()) {
            Fail("--import", "plays a capture, --avr runs a board; give one of them");
        } else if (o.import.empty() && (!o.channels.empty() || !o.layout.empty())) {
            Fail(o.channels.empty() ? "--layout" : "--channels", "only with --import");
        } else if (o.fast && !o.PlaysFile() && o.avr.empty()) {
            Fail("--fast", "only with --replay, --import or --avr");
        } else if (o.force && o.record.empty()) {
            Fail("--force", "only with --record or --record-raw");
        } else if (o.noBox && !o.ConnectsAtStart()) {
            Fail("--no-box", "only with --connect, --replay, --import or --avr");
        } else if (!o.record.empty() && !o.ConnectsAtStart()) {
            Fail(o.RecordOption(),
                 "needs --connect, --replay, --import or --avr (the menu records a capture started by hand)");
        } else if (!o.avr.empty() && o.untilIdleSeconds) {
            Fail("--until-idle", "not with --avr, whose board runs until --for ends it");
        } else if (o.headless && !o.forSeconds && !o.untilIdleSeconds) {
            Fail("--headless", "needs --for or --until-idle to end");
        } else if (o.snapshotZoom != 1 && o.snapshot.empty()) {
            Fail("--snapshot-zoom", "only with --snapshot");
        } else if (!o.record.empty() && (o.record == o.replay || o.record == o.import)) {
            Fail(o.RecordOption(), o.record == o.import ? "cannot write the file that --import reads"
                                                        : "cannot write the file that --replay plays");
        }
    }

    static constexpr double kMaxSeconds = 1e6;
    static constexpr std::uint32_t kLeastClockHz = 1000;
    static constexpr std::uint32_t kMostClockHz = 32'000'000;
    static constexpr std::string_view kRestartSwitch = "/RestartByRestartManager";

    std::span<const std::string_view> m_args;
    std::size_t m_next = 0;
    std::vector<std::string_view> m_seen;
    CommandLine m_result;
};

} // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
    return Parser(args).Parse();
}

bool CheckCommandLineFiles(const CommandLineOptions& options, std::string& error) {
    std::error_code ignored;
    if (!options.replay.empty() && !std::ifstream(platform::PathFromUtf8(options.replay), std::ios::binary).good()) {
        error = "--replay: cannot read " + options.replay;
        return false;
    }
    if (!options.import.empty() && !std::ifstream(platform::PathFromUtf8(options.import), std::ios::binary).good()) {
        error = "--import: cannot read " + options.import;
        return false;
    }
    if (!options.avr.empty() && !std::ifstream(platform::PathFromUtf8(options.avr), std::ios::binary).good()) {
        error = "--avr: cannot read " + options.avr;
        return false;
    }
    if (!options.record.empty() && !options.force &&
        std::filesystem::exists(platform::PathFromUtf8(options.record), ignored)) {
        error = std::string(options.RecordOption()) + ": " + options.record + " exists (add --force to replace it)";
        return false;
    }
    return true;
}

std::string_view CommandLineHelp() {
    return kHelp;
}

std::string CommandLineVersion(std::string_view program, std::string_view version) {
    return std::string(program) + " (Tessary) " + std::string(version) +
           "\nLicense GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
