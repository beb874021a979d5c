#pragma once
// A minimal PNG encoder (8-bit RGB or RGBA, no interlace), deterministic for a given zlib.

#include <cstdint>
#include <span>
#include <vector>

namespace artwork {

enum class PngFormat { Rgb, Rgba };

// `pixels` holds `height` rows of `width` pixels, top row first, 3 or 4 bytes each.
// Empty result when the sizes do not match the data.
std::vector<std::uint8_t> EncodePng(int width, int height, PngFormat format, std::span<const std::uint8_t> pixels);

} // namespace artwork
