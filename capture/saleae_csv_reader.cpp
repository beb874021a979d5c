#include "capture/saleae_csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::size_t kFractionDigits = 9;
constexpr std::int64_t kMostSeconds = 1'000'000'000; // some 31 years: nanoseconds stay within 64 bits

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '"' || text.front() == '\xEF' ||
                             text.front() == '\xBB' || text.front() == '\xBF')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '"' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(Trimmed(line.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// Seconds as written ("0.000012500", "-1.5", "1.25e-05") in whole nanoseconds. Decimal text is
// read digit by digit: a double would round times of long captures.
std::optional<std::int64_t> Nanoseconds(std::string_view text) {
    if (text.find_first_of("eE") != std::string_view::npos) {
        double seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(seconds) ||
            std::abs(seconds) > static_cast<double>(kMostSeconds)) {
            return std::nullopt;
        }
        return std::llround(seconds * static_cast<double>(kNsPerSecond));
    }
    const bool negative = text.starts_with('-');
    if (negative) {
        text.remove_prefix(1);
    }
    const std::size_t point = std::min(text.find('.'), text.size());
    std::int64_t whole = 0;
    if (point > 0) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + point, whole);
        if (error != std::errc{} || end != text.data() + point || whole > kMostSeconds) {
            return std::nullopt;
        }
    }
    std::string fraction(point < text.size() ? text.substr(point + 1) : std::string_view{});
    if ((point == 0 && fraction.empty()) ||
        !std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    fraction.resize(kFractionDigits, '0');
    const std::int64_t ns = whole * kNsPerSecond + std::stoll(fraction);
    return negative ? -ns : ns;
}

std::string_view NextLine(std::string_view text, std::size_t& at) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

class CCsvParser {
public:
    CCsvParser(std::string_view text, LogicCapture& capture, std::string& error)
        : m_text(text), m_builder(capture), m_capture(capture), m_error(error) {}

    bool Parse() {
        m_capture = LogicCapture{};
        m_capture.format = "Saleae CSV";
        std::size_t at = 0;
        const std::vector<std::string_view> header = Fields(NextLine(m_text, at));
        if (!LooksLikeSaleaeCsv(m_text) || header.size() < 2) {
            return Fail("not a Saleae CSV export: its first line must be \"Time [s],Channel 0,...\"");
        }
        for (std::size_t i = 1; i < header.size(); ++i) {
            m_builder.AddChannel(std::string(header[i]));
        }
        for (std::size_t row = 2; at < m_text.size(); ++row) {
            const std::string_view line = Trimmed(NextLine(m_text, at));
            if (!line.empty() && !TakeRow(line, row, at >= m_text.size())) {
                return false;
            }
        }
        if (!m_started) {
            return Fail("the file has a header and no rows");
        }
        m_capture.samplePeriodNs = CommonPeriodNs(m_capture);
        m_capture.samplePeriodEstimated = true;
        return true;
    }

private:
    bool Fail(std::string reason) {
        m_error = std::move(reason);
        return false;
    }

    bool TakeRow(std::string_view line, std::size_t row, bool last) {
        const std::vector<std::string_view> fields = Fields(line);
        const std::optional<std::int64_t> time = Nanoseconds(fields[0]);
        const bool levelsRead =
            fields.size() == m_capture.channels.size() + 1 &&
            std::all_of(fields.begin() + 1, fields.end(), [](std::string_view f) { return f == "0" || f == "1"; });
        if (!time || !levelsRead) {
            if (last) {
                m_capture.notes.push_back("the last row (line " + std::to_string(row) + ") is cut short: left out");
                return true;
            }
            return Fail("line " + std::to_string(row) + ": a time in seconds and " +
                        std::to_string(m_capture.channels.size()) + " levels of 0 or 1 expected");
        }
        if (!m_started) {
            m_started = true;
            m_firstNs = *time; // a trigger at 0 puts the samples before it at negative times
        }
        if (*time < m_lastNs) {
            return Fail("line " + std::to_string(row) + ": the time goes back");
        }
        m_lastNs = *time;
        const auto timeNs = static_cast<std::uint64_t>(*time - m_firstNs);
        for (std::size_t i = 1; i < fields.size(); ++i) {
            m_builder.Set(timeNs, static_cast<std::uint32_t>(i - 1), fields[i] == "1");
        }
        m_builder.End(timeNs);
        return true;
    }

    std::string_view m_text;
    CCaptureBuilder m_builder;
    LogicCapture& m_capture;
    std::string& m_error;
    bool m_started = false;
    std::int64_t m_firstNs = 0;
    std::int64_t m_lastNs = std::numeric_limits<std::int64_t>::min();
};

} // namespace

bool LooksLikeSaleaeCsv(std::string_view text) {
    std::size_t at = 0;
    const std::string_view first = Fields(NextLine(text, at))[0];
    std::string lower(first.substr(0, 4));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower == "time";
}

bool ReadSaleaeCsv(std::string_view text, LogicCapture& capture, std::string& error) {
    return CCsvParser(text, capture, error).Parse();
}
