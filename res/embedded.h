#pragma once
// The bytes of the generated resource files, embedded at build time (see embed.cmake).
// Bitmaps are held as a bitmap resource holds them: from the info header on, without the file header.

#include <cstdint>
#include <span>

namespace tessary_res {

extern const std::span<const std::uint8_t> kIcon;
extern const std::span<const std::uint8_t> kPanel;
extern const std::span<const std::uint8_t> kGlyphSheet;
extern const std::span<const std::uint8_t> kPortOpen;
extern const std::span<const std::uint8_t> kPortClosed;

} // namespace tessary_res
