#include "tools/device/scenario.h"

#include "bus/hd44780.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>

namespace {

// Eight custom characters: a bell, a note, a heart, a smile, a check mark, a clock face, a battery
// and a degree sign, five pixels wide, one byte per row.
constexpr std::array<std::array<std::uint8_t, 8>, 8> kCustomCharacters = {{
    {0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00},
    {0x02, 0x03, 0x02, 0x0E, 0x1E, 0x0C, 0x00, 0x00},
    {0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00},
    {0x00, 0x0A, 0x00, 0x11, 0x0E, 0x00, 0x00, 0x00},
    {0x00, 0x01, 0x03, 0x16, 0x1C, 0x08, 0x00, 0x00},
    {0x00, 0x0E, 0x15, 0x17, 0x11, 0x0E, 0x00, 0x00},
    {0x0E, 0x1B, 0x11, 0x11, 0x1F, 0x1F, 0x1F, 0x00},
    {0x0C, 0x12, 0x12, 0x0C, 0x00, 0x00, 0x00, 0x00},
}};

constexpr std::array<std::string_view, 2> kBanners = {"  Tessary demo  ", "HD44780 bus live"};
// Line 2 while the show runs, then around the clock: codes 0x00-0x07 are the custom characters.
constexpr std::string_view kCustomRow{" CGRAM:\x00\x01\x02\x03\x04\x05\x06\x07 ", 16};
constexpr std::string_view kClockRowStart{"\x05   ", 4}; // the clock face
constexpr std::string_view kClockRowEnd{"   \x00", 4};   // the bell

enum class Number { Ok, NotANumber, TooLarge };

Number ParseNumber(std::string_view word, std::uint32_t& value) {
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (word.empty() || end != word.data() + word.size()) {
        return Number::NotANumber;
    }
    return ec == std::errc::result_out_of_range ? Number::TooLarge
           : ec == std::errc()                  ? Number::Ok
                                                : Number::NotANumber;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The line without a trailing "# comment"; a '#' inside a quoted text is the character.
std::string_view WithoutComment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == '#' && !quoted) {
            return Trimmed(line.substr(0, i));
        }
    }
    return line;
}

// "..." with \" \\ and \xNN; each character one data write.
bool ParseText(std::string_view quoted, std::vector<DeviceStep>& steps) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return false;
    }
    const std::string_view body = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '"') {
            return false;
        }
        if (body[i] != '\\') {
            steps.push_back(DeviceStep::Data(static_cast<std::uint8_t>(body[i])));
            continue;
        }
        if (i + 1 < body.size() && (body[i + 1] == '"' || body[i + 1] == '\\')) {
            steps.push_back(DeviceStep::Data(static_cast<std::uint8_t>(body[++i])));
            continue;
        }
        std::uint32_t code = 0;
        if (i + 3 >= body.size() || body[i + 1] != 'x' ||
            std::from_chars(body.data() + i + 2, body.data() + i + 4, code, 16).ptr != body.data() + i + 4) {
            return false;
        }
        steps.push_back(DeviceStep::Data(static_cast<std::uint8_t>(code)));
        i += 3;
    }
    return true;
}

// A script word and the values it takes.
struct ScriptWord {
    std::string_view word;
    std::uint32_t most;    // the largest value
    bool valueOptional;    // read and readdata report 0 without one
    std::string_view what; // the values, for messages
};

constexpr std::array<ScriptWord, 6> kNumberWords = {{
    {"instruction", 0xFF, false, "0 to 255"},
    {"data", 0xFF, false, "0 to 255"},
    {"read", 0xFF, true, "0 to 255"},
    {"readdata", 0xFF, true, "0 to 255"},
    {"nibble", 0x0F, false, "0 to 15"},
    {"pause", 0xFFFFFFFF, false, "milliseconds, 0 to 4294967295"},
}};

DeviceStep StepFor(std::string_view word, std::uint32_t value) {
    const auto byte = static_cast<std::uint8_t>(value);
    if (word == "instruction") {
        return DeviceStep::Instruction(byte);
    }
    if (word == "data") {
        return DeviceStep::Data(byte);
    }
    if (word == "read" || word == "readdata") {
        return DeviceStep::Read(word == "readdata", byte);
    }
    return word == "nibble" ? DeviceStep::Nibble(byte) : DeviceStep::Pause(value);
}

// One line of a script; what is wrong with it when it is not understood.
std::string ParseLine(std::string_view line, std::vector<DeviceStep>& steps) {
    const auto space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : Trimmed(line.substr(space));
    if (word == "text") {
        return ParseText(rest, steps) ? std::string()
                                      : "text needs one \"...\" (escapes: \\\" \\\\ \\xNN): " + std::string(rest);
    }
    const auto* known =
        std::find_if(kNumberWords.begin(), kNumberWords.end(), [word](const ScriptWord& w) { return w.word == word; });
    if (known == kNumberWords.end()) {
        return "unknown word \"" + std::string(word) +
               "\" (one of instruction, data, text, read, readdata, nibble, pause)";
    }
    const std::string takes = " (" + std::string(word) + " takes " + std::string(known->what) + ")";
    std::uint32_t value = 0;
    if (rest.empty() && !known->valueOptional) {
        return std::string(word) + " needs a value" + takes;
    }
    const Number number = rest.empty() ? Number::Ok : ParseNumber(rest, value);
    if (number == Number::NotANumber) {
        return "not a number: " + std::string(rest) + takes;
    }
    if (number == Number::TooLarge || value > known->most) {
        return "value out of range: " + std::string(rest) + takes;
    }
    steps.push_back(StepFor(word, value));
    return {};
}

} // namespace

void EncodeStep(const DeviceStep& step, CFrameEncoder& encoder, std::vector<std::uint8_t>& out) {
    switch (step.kind) {
    case DeviceStep::Kind::Transfer:
        encoder.Transfer(step.transfer, out);
        break;
    case DeviceStep::Kind::Cycle:
        encoder.Cycle(step.transfer.rs, step.transfer.rw, step.transfer.value, out);
        break;
    case DeviceStep::Kind::Bytes:
        out.insert(out.end(), step.bytes.begin(), step.bytes.end());
        break;
    case DeviceStep::Kind::Pause:
    case DeviceStep::Kind::At:
        break;
    }
}

std::vector<DeviceStep> RecordingSteps(const Recording& recording) {
    std::vector<DeviceStep> steps;
    if (recording.schedule.empty()) {
        steps.push_back(DeviceStep::Raw(recording.stream));
        return steps;
    }
    std::size_t begin = 0;
    for (const Recording::Mark& mark : recording.schedule) {
        const auto first = recording.stream.begin() + static_cast<std::ptrdiff_t>(begin);
        steps.push_back(DeviceStep::At(mark.at));
        steps.push_back(DeviceStep::Raw({first, recording.stream.begin() + static_cast<std::ptrdiff_t>(mark.end)}));
        begin = mark.end;
    }
    return steps;
}

std::optional<DeviceStep> CStepScenario::Next() {
    if (m_next == m_steps.size()) {
        return std::nullopt;
    }
    return m_steps[m_next++];
}

void CDemoScenario::Restart() {
    m_queue.clear();
    m_round = 0;
    m_ticks = 0;
    m_addressCounter = 0;
}

std::optional<DeviceStep> CDemoScenario::Next() {
    if (m_queue.empty()) {
        if (m_ticks == 0) {
            QueueRound();
        } else {
            QueueTick();
        }
        m_ticks = (m_ticks + 1) % kTicksPerRound;
    }
    DeviceStep step = std::move(m_queue.front());
    m_queue.pop_front();
    return step;
}

// Init by instruction works from any state the controller is in, so every round starts with it.
void CDemoScenario::QueueRound() {
    m_queue.push_back(DeviceStep::Pause(15));
    for (const std::uint8_t nibble : std::array<std::uint8_t, 4>{0x3, 0x3, 0x3, 0x2}) {
        m_queue.push_back(DeviceStep::Nibble(nibble));
        m_queue.push_back(DeviceStep::Pause(nibble == 0x3 ? 5 : 1));
    }
    QueueInstruction(0x28); // 4-bit, two lines, 5x8 dots
    QueueInstruction(0x08); // display off
    QueueInstruction(0x40); // custom characters from CGRAM address 0
    for (const auto& rows : kCustomCharacters) {
        for (const std::uint8_t row : rows) {
            m_queue.push_back(DeviceStep::Data(row));
            m_addressCounter = (m_addressCounter + 1) & 0x3F; // the CGRAM address has six bits
        }
    }
    QueueInstruction(0x01); // clear
    QueueInstruction(0x06); // increment, no shift
    QueueInstruction(0x0C); // display on, no cursor
    QueueInstruction(0x80);
    QueueText(kBanners.at(static_cast<std::size_t>(m_round) % kBanners.size()));
    QueueShow();
    QueueInstruction(0xC0);
    QueueText(kClockRowStart);
    QueueText(m_clockText());
    QueueText(kClockRowEnd);
    ++m_round;
}

// What a module shows beyond text: the eight custom characters, the cursor walking under them,
// the blinking block, and the display shifting left and back.
void CDemoScenario::QueueShow() {
    QueueInstruction(0xC0);
    QueueText(kCustomRow);
    m_queue.push_back(DeviceStep::Pause(1500));
    QueueInstruction(0xC7); // the first custom character...
    QueueInstruction(0x0E); // ...and the cursor under it
    for (int step = 1; step < 8; ++step) {
        m_queue.push_back(DeviceStep::Pause(250));
        QueueInstruction(0x14); // cursor right
    }
    m_queue.push_back(DeviceStep::Pause(250));
    QueueInstruction(0x0F); // and the blinking block
    m_queue.push_back(DeviceStep::Pause(2500));
    QueueInstruction(0x0C);                                                     // cursor and blink off
    for (const std::uint8_t shift : {std::uint8_t{0x18}, std::uint8_t{0x1C}}) { // display left, then right
        for (int step = 0; step < 8; ++step) {
            m_queue.push_back(DeviceStep::Pause(200));
            QueueInstruction(shift);
        }
    }
    m_queue.push_back(DeviceStep::Pause(200));
}

void CDemoScenario::QueueTick() {
    m_queue.push_back(DeviceStep::Pause(1000));
    QueueInstruction(0xC4);
    QueueText(m_clockText());
}

// The busy-flag read before each instruction reports the address counter as a module would.
void CDemoScenario::QueueInstruction(std::uint8_t value) {
    m_queue.push_back(DeviceStep::Read(false, static_cast<std::uint8_t>(m_addressCounter & 0x7F))); // not busy
    m_queue.push_back(DeviceStep::Instruction(value));
    const hd44780::Instruction instruction = hd44780::Decode({false, false, value});
    if (instruction.kind == hd44780::Kind::ClearDisplay || instruction.kind == hd44780::Kind::ReturnHome) {
        m_addressCounter = 0;
    } else if (instruction.kind == hd44780::Kind::CursorOrDisplayShift && !instruction.ShiftsDisplay()) {
        m_addressCounter += instruction.ShiftsRight() ? 1 : -1;
    } else if (instruction.kind == hd44780::Kind::SetCgramAddress) {
        m_addressCounter = instruction.CgramAddress();
    } else if (instruction.kind == hd44780::Kind::SetDdramAddress) {
        m_addressCounter = instruction.DdramAddress();
    }
}

void CDemoScenario::QueueText(std::string_view text) {
    for (const char character : text) {
        m_queue.push_back(DeviceStep::Data(static_cast<std::uint8_t>(character)));
        ++m_addressCounter;
    }
}

bool ParseScript(std::string_view text, std::vector<DeviceStep>& steps, std::string& error) {
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        const std::string_view line = WithoutComment(Trimmed(text.substr(0, end)));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty()) {
            continue;
        }
        if (const std::string wrong = ParseLine(line, steps); !wrong.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + wrong;
            return false;
        }
    }
    return true;
}

std::string LocalClockText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 16> text{};
    const std::size_t size = std::strftime(text.data(), text.size(), "%H:%M:%S", &local);
    return {text.data(), size};
}
