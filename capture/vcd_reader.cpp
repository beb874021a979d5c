#include "capture/vcd_reader.h"

#include <charconv>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr std::uint64_t kFemtosecondsPerNs = 1'000'000;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The file as whitespace-separated words, as the standard defines its tokens.
class CTokens {
public:
    explicit CTokens(std::string_view text) : m_text(text) {}

    bool Next(std::string_view& token) {
        while (m_at < m_text.size() && IsSpace(m_text[m_at])) {
            ++m_at;
        }
        if (m_at == m_text.size()) {
            return false;
        }
        const std::size_t start = m_at;
        while (m_at < m_text.size() && !IsSpace(m_text[m_at])) {
            ++m_at;
        }
        token = m_text.substr(start, m_at - start);
        return true;
    }

    // The words up to "$end"; false when the file ends first.
    bool UpToEnd(std::vector<std::string_view>& words) {
        words.clear();
        std::string_view token;
        while (Next(token)) {
            if (token == "$end") {
                return true;
            }
            words.push_back(token);
        }
        return false;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

template <typename Number> bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// A time unit in femtoseconds: "1ns", "10 us", "100ps".
bool ParseTimescale(const std::vector<std::string_view>& words, std::uint64_t& femtoseconds) {
    std::string text;
    for (const std::string_view word : words) {
        text += word;
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    std::uint64_t count = 0;
    if (!ParseNumber(std::string_view(text).substr(0, digits), count) || (count != 1 && count != 10 && count != 100)) {
        return false;
    }
    const std::string unit = text.substr(digits);
    const std::pair<std::string_view, std::uint64_t> units[] = {
        {"s", 1'000'000'000'000'000},
        {"ms", 1'000'000'000'000},
        {"us", 1'000'000'000},
        {"ns", kFemtosecondsPerNs},
        {"ps", 1'000},
        {"fs", 1},
    };
    for (const auto& [name, size] : units) {
        if (unit == name) {
            femtoseconds = count * size;
            return true;
        }
    }
    return false;
}

// One $var: its channels, most significant bit first.
using VarBits = std::vector<std::uint32_t>;

class CVcdParser {
public:
    CVcdParser(std::string_view text, LogicCapture& capture, std::string& error)
        : m_tokens(text), m_builder(capture), m_capture(capture), m_error(error) {}

    bool Parse() {
        m_capture = LogicCapture{};
        m_capture.format = "VCD";
        if (!ReadDefinitions() || !ReadChanges()) {
            return false;
        }
        m_builder.End(m_timeNs);
        m_capture.samplePeriodNs = CommonPeriodNs(m_capture);
        m_capture.samplePeriodEstimated = true;
        if (m_unknownStates > 0) {
            m_capture.notes.push_back(std::to_string(m_unknownStates) + " values of x or z were read as low");
        }
        return true;
    }

private:
    bool Fail(std::string reason) {
        m_error = std::move(reason);
        return false;
    }

    bool ReadDefinitions() {
        std::string_view token;
        std::vector<std::string_view> words;
        while (m_tokens.Next(token)) {
            if (token == "$enddefinitions") {
                m_tokens.UpToEnd(words);
                return m_vars.empty() ? Fail("the file declares no signals ($var)") : true;
            }
            if (!token.starts_with("$")) {
                return Fail("not a VCD file: \"" + std::string(token.substr(0, 40)) + "\" where a $ command belongs");
            }
            if (!m_tokens.UpToEnd(words)) {
                break;
            }
            if (!Declare(token, words)) {
                return false;
            }
        }
        return Fail("the file ends before $enddefinitions (cut short, or not a VCD file)");
    }

    bool Declare(std::string_view command, const std::vector<std::string_view>& words) {
        if (command == "$timescale" && !ParseTimescale(words, m_unitFs)) {
            return Fail("a $timescale this program does not understand");
        }
        if (command == "$scope") {
            m_scopes.emplace_back(words.size() >= 2 ? words[1] : "");
        } else if (command == "$upscope" && !m_scopes.empty()) {
            m_scopes.pop_back();
        } else if (command == "$var") {
            return DeclareVar(words);
        }
        return true;
    }

    // $var type size id reference [range] $end
    bool DeclareVar(const std::vector<std::string_view>& words) {
        std::uint32_t size = 0;
        if (words.size() < 4 || !ParseNumber(words[1], size) || size == 0 || size > kMostBits) {
            return Fail("a $var this program does not understand");
        }
        std::string reference;
        for (std::size_t i = 3; i < words.size(); ++i) {
            reference += words[i];
        }
        if (words[0] == "real" || words[0] == "realtime" || words[0] == "event" || words[0] == "parameter") {
            return true; // no logic levels
        }
        m_vars[std::string(words[2])].push_back(AddChannels(UniqueName(reference), size));
        return true;
    }

    // "data[7:0]" of 8 bits: data[7] .. data[0]; a plain name of 8 bits: name[7] .. name[0].
    VarBits AddChannels(const std::string& reference, std::uint32_t size) {
        if (size == 1) {
            return {m_builder.AddChannel(reference)};
        }
        std::string base = reference;
        long msb = static_cast<long>(size) - 1;
        long lsb = 0;
        if (const std::size_t open = reference.find('['); open != std::string::npos) {
            base = reference.substr(0, open);
            const std::string range = reference.substr(open + 1, reference.find(']') - open - 1);
            const std::size_t colon = range.find(':');
            long first = 0;
            long last = 0;
            if (colon != std::string::npos && ParseNumber(std::string_view(range).substr(0, colon), first) &&
                ParseNumber(std::string_view(range).substr(colon + 1), last) &&
                static_cast<std::uint32_t>(first > last ? first - last : last - first) + 1 == size) {
                msb = first;
                lsb = last;
            }
        }
        VarBits bits;
        const long step = msb >= lsb ? -1 : 1;
        for (long bit = msb;; bit += step) {
            bits.push_back(m_builder.AddChannel(base + "[" + std::to_string(bit) + "]"));
            if (bit == lsb) {
                break;
            }
        }
        return bits;
    }

    // Signals of the same name in different scopes keep their scope in front.
    std::string UniqueName(const std::string& reference) {
        for (const std::string& name : m_capture.channels) {
            if (name == reference || name.starts_with(reference + "[")) {
                std::string scoped;
                for (const std::string& scope : m_scopes) {
                    scoped += scope + ".";
                }
                return scoped + reference;
            }
        }
        return reference;
    }

    bool ReadChanges() {
        std::string_view token;
        std::vector<std::string_view> words;
        while (m_tokens.Next(token)) {
            if (token == "$comment") {
                m_tokens.UpToEnd(words);
            } else if (token.starts_with("$")) {
                continue; // $dumpvars, $dumpall, $dumpon, $dumpoff and their $end: the values inside count
            } else if (token[0] == '#') {
                if (!TakeTime(token.substr(1))) {
                    return false;
                }
            } else if (!TakeValue(token)) {
                return false;
            }
        }
        return true;
    }

    bool TakeTime(std::string_view digits) {
        std::uint64_t ticks = 0;
        if (!ParseNumber(digits, ticks)) {
            return Fail("a time stamp that is not a number: #" + std::string(digits.substr(0, 40)));
        }
        const std::uint64_t perTick = m_unitFs >= kFemtosecondsPerNs ? m_unitFs / kFemtosecondsPerNs : 1;
        if (ticks > std::numeric_limits<std::uint64_t>::max() / perTick) {
            return Fail("a time stamp beyond what 64 bits of nanoseconds hold: #" + std::string(digits.substr(0, 40)));
        }
        const std::uint64_t timeNs =
            m_unitFs >= kFemtosecondsPerNs ? ticks * perTick : ticks / (kFemtosecondsPerNs / m_unitFs);
        if (timeNs < m_timeNs) {
            return Fail("time goes back at #" + std::string(digits));
        }
        m_timeNs = timeNs;
        return true;
    }

    bool TakeValue(std::string_view token) {
        const char kind = token[0];
        if (kind == 'b' || kind == 'B' || kind == 'r' || kind == 'R') {
            std::string_view id;
            if (!m_tokens.Next(id)) {
                m_capture.notes.emplace_back("the file ends inside a value change: read up to it");
                return true;
            }
            if (kind == 'b' || kind == 'B') {
                SetVector(token.substr(1), id);
            }
            return true;
        }
        if (std::string_view("01xXzZ").find(kind) == std::string_view::npos || token.size() < 2) {
            return Fail("not a value change: \"" + std::string(token.substr(0, 40)) + "\"");
        }
        SetVector(token.substr(0, 1), token.substr(1));
        return true;
    }

    // Bits given most significant first; fewer bits than the vector has extend to the left with 0,
    // or with x or z when the leftmost is one, as the standard says.
    void SetVector(std::string_view value, std::string_view id) {
        const auto found = m_vars.find(std::string(id));
        if (found == m_vars.end()) {
            return; // a signal declared with no logic levels
        }
        for (const VarBits& bits : found->second) {
            for (std::size_t i = 0; i < bits.size(); ++i) {
                const std::size_t missing = bits.size() - std::min(bits.size(), value.size());
                char bit = i >= missing ? value[i - missing] : '0';
                if (i < missing && !value.empty() && (value[0] != '0' && value[0] != '1')) {
                    bit = value[0];
                }
                if (bit != '0' && bit != '1') {
                    ++m_unknownStates;
                }
                m_builder.Set(m_timeNs, bits[i], bit == '1');
            }
        }
    }

    static constexpr std::uint32_t kMostBits = 64;

    CTokens m_tokens;
    CCaptureBuilder m_builder;
    LogicCapture& m_capture;
    std::string& m_error;
    std::uint64_t m_unitFs = kFemtosecondsPerNs;
    std::uint64_t m_timeNs = 0;
    std::uint64_t m_unknownStates = 0;
    std::vector<std::string> m_scopes;
    std::map<std::string, std::vector<VarBits>> m_vars;
};

} // namespace

bool ReadVcd(std::string_view text, LogicCapture& capture, std::string& error) {
    return CVcdParser(text, capture, error).Parse();
}
