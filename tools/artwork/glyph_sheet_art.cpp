#include "tools/artwork/glyph_sheet_art.h"

#include <cstdint>
#include <vector>

namespace artwork {
namespace {

constexpr platform::Rgb kUnlit{212, 225, 13};
constexpr platform::Rgb kLit{0, 0, 0};
constexpr int kCodes = 256;
constexpr int kDotRows = 8;
constexpr int kDotColumns = 5;

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

bool IsHeaderFor(std::string_view line, int code) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    return line.size() == 4 && line.substr(0, 2) == "0x" && line[2] == kHex[static_cast<std::size_t>(code / 16)] &&
           line[3] == kHex[static_cast<std::size_t>(code % 16)];
}

bool IsDotRow(std::string_view line) {
    return line.size() == kDotColumns && line.find_first_not_of("#.") == std::string_view::npos;
}

void DrawCell(platform::DibImage& sheet, int code, const std::vector<std::string_view>& rows) {
    const int left = (code % 32) * kDotColumns;
    const int top = (code / 32) * kDotRows;
    for (int r = 0; r < kDotRows; ++r) {
        for (int c = 0; c < kDotColumns; ++c) {
            const bool lit = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#';
            sheet.SetPixel(left + c, top + r, lit ? kLit : kUnlit);
        }
    }
}

} // namespace

std::optional<platform::DibImage> BuildGlyphSheet(std::string_view table, std::string& error) {
    const std::vector<std::string_view> lines = SplitLines(table);
    platform::DibImage sheet = platform::DibImage::Create(32 * kDotColumns, 8 * kDotRows);
    int code = 0;
    for (std::size_t i = 0; i < lines.size();) {
        if (lines[i].empty() || lines[i].front() == ';') {
            ++i;
            continue;
        }
        if (code == kCodes || !IsHeaderFor(lines[i], code)) {
            error = "line " + std::to_string(i + 1) + ": expected the header of cell " + std::to_string(code);
            return std::nullopt;
        }
        std::vector<std::string_view> rows;
        for (std::size_t k = i + 1; k < lines.size() && rows.size() < kDotRows && IsDotRow(lines[k]); ++k) {
            rows.push_back(lines[k]);
        }
        if (rows.size() != kDotRows) {
            error = "line " + std::to_string(i + 1) + ": cell without 8 rows of 5 dots";
            return std::nullopt;
        }
        DrawCell(sheet, code, rows);
        ++code;
        i += 1 + kDotRows;
    }
    if (code != kCodes) {
        error = "only " + std::to_string(code) + " cells";
        return std::nullopt;
    }
    return sheet;
}

} // namespace artwork
