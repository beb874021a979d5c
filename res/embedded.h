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
// The module view's panels, in the order of kModuleGlassSizes (bitmaps 140 to 147), with their file header.
extern const std::span<const std::uint8_t> kModulePanel16x2;
extern const std::span<const std::uint8_t> kModulePanel8x2;
extern const std::span<const std::uint8_t> kModulePanel16x1;
extern const std::span<const std::uint8_t> kModulePanel20x2;
extern const std::span<const std::uint8_t> kModulePanel24x2;
extern const std::span<const std::uint8_t> kModulePanel40x2;
extern const std::span<const std::uint8_t> kModulePanel16x4;
extern const std::span<const std::uint8_t> kModulePanel20x4;

} // namespace tessary_res
