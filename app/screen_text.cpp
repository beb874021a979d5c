#include "app/screen_text.h"

namespace {

constexpr std::uint8_t kSpace = 0x20;

std::span<const std::uint8_t> WithoutTrailingSpaces(std::span<const std::uint8_t> codes) {
    std::size_t size = codes.size();
    while (size > 0 && codes[size - 1] == kSpace) {
        --size;
    }
    return codes.first(size);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

bool IsPlainRowCode(std::uint8_t code) {
    return code >= kSpace && code <= '}' && code != '\\';
}

std::string RowText(std::span<const std::uint8_t> codes) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t code : WithoutTrailingSpaces(codes)) {
        if (IsPlainRowCode(code)) {
            text += static_cast<char>(code);
        } else {
            text += "\\x";
            text += kDigits[code >> 4U];
            text += kDigits[code & 0x0FU];
        }
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> UnescapeRowText(std::string_view text) {
    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            codes.push_back(static_cast<std::uint8_t>(text[i]));
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x' || HexDigit(text[i + 2]) < 0 || HexDigit(text[i + 3]) < 0) {
            return std::nullopt;
        }
        codes.push_back(static_cast<std::uint8_t>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
        i += 3;
    }
    while (!codes.empty() && codes.back() == kSpace) {
        codes.pop_back();
    }
    return codes;
}

bool RowMatches(std::span<const std::uint8_t> codes, std::string_view text) {
    const auto expected = UnescapeRowText(text);
    const auto shown = WithoutTrailingSpaces(codes);
    return expected && std::equal(shown.begin(), shown.end(), expected->begin(), expected->end());
}
