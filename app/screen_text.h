#pragma once
// The visible rows as text for a shell: printable ASCII as it stands, every other code as \xHH,
// trailing spaces left out. The same form is read back for comparisons.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Codes that print as themselves: ASCII from space to '}', except the backslash, which the
// controller's character set draws as a yen sign (and which starts an escape here).
bool IsPlainRowCode(std::uint8_t code);

std::string RowText(std::span<const std::uint8_t> codes);

// The codes a row text stands for, trailing spaces left out; nothing when a backslash does not
// begin \xHH.
std::optional<std::vector<std::uint8_t>> UnescapeRowText(std::string_view text);

// True when the row shows what the text says, trailing spaces aside.
bool RowMatches(std::span<const std::uint8_t> codes, std::string_view text);
