#pragma once
// Icon 128: three glossy toy blocks (red, green, blue) with white capitals on a transparent ground,
// as an .ico holding 16, 24, 32 and 48 pixels at 4, 8 and 32 bits and 256 pixels as PNG.

#include <cstdint>
#include <vector>

namespace artwork {

// The picture at `size` x `size`: straight (not premultiplied) RGBA, top row first.
std::vector<std::uint8_t> RenderIconRgba(int size);

std::vector<std::uint8_t> BuildIcon();

} // namespace artwork
