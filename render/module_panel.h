#pragma once
// The module view's panel pictures: one 8-bit run-length BMP per glass size (resources 140 on, in
// the order of kModuleGlassSizes), drawn in the default theme and recoloured for another on loading.

#include "lcd/module_size.h"
#include "platform/dib_image.h"
#include "render/module_look.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr int kModulePanelFirstBitmapId = 140;

int ModulePanelBitmapId(const ModuleSize& size);

// BMP data (file header optional) of an 8-bit, run-length encoded (BI_RLE8), bottom-up bitmap,
// its palette recoloured by recolour(palette colour) first. Nothing when the data is malformed.
template <typename Recolour>
std::optional<platform::DibImage> DecodeRle8Bmp(std::span<const std::uint8_t> bmp, Recolour recolour);

// The picture of that size in that theme, read from the compiled-in resources; empty if missing.
platform::DibImage LoadModulePanel(const ModuleSize& size, const ModuleTheme& theme);

// ---- implementation of the template ----

namespace module_panel_detail {
std::optional<std::span<const std::uint8_t>> InfoHeader(std::span<const std::uint8_t> bmp);
bool ReadPalette(std::span<const std::uint8_t> info, std::span<platform::Rgb, 256> palette, int& count);
std::optional<platform::DibImage> DecodePixels(std::span<const std::uint8_t> info,
                                               std::span<const platform::Rgb, 256> palette);
} // namespace module_panel_detail

template <typename Recolour>
std::optional<platform::DibImage> DecodeRle8Bmp(std::span<const std::uint8_t> bmp, Recolour recolour) {
    using namespace module_panel_detail;
    const auto info = InfoHeader(bmp);
    if (!info) {
        return std::nullopt;
    }
    std::array<platform::Rgb, 256> palette{};
    int count = 0;
    if (!ReadPalette(*info, palette, count)) {
        return std::nullopt;
    }
    for (int i = 0; i < count; ++i) {
        palette[static_cast<std::size_t>(i)] = recolour(palette[static_cast<std::size_t>(i)]);
    }
    return DecodePixels(*info, palette);
}
