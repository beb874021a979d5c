#pragma once
// The glyph sheet, bitmap 132, drawn from the readable character-pattern table.

#include "platform/dib_image.h"

#include <optional>
#include <string>
#include <string_view>

namespace artwork {

// Nothing, with the reason in `error`, when the table is malformed.
std::optional<platform::DibImage> BuildGlyphSheet(std::string_view table, std::string& error);

} // namespace artwork
