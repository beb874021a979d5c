#include "render/module_panel.h"

#include "res/resources.h"

#include <algorithm>

namespace module_panel_detail {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;
constexpr std::uint32_t kRle8 = 1;

std::uint32_t Le32(std::span<const std::uint8_t> at, std::size_t offset) {
    return static_cast<std::uint32_t>(at[offset]) | static_cast<std::uint32_t>(at[offset + 1]) << 8U |
           static_cast<std::uint32_t>(at[offset + 2]) << 16U | static_cast<std::uint32_t>(at[offset + 3]) << 24U;
}

std::uint16_t Le16(std::span<const std::uint8_t> at, std::size_t offset) {
    return static_cast<std::uint16_t>(at[offset] | at[offset + 1] << 8U);
}

int PaletteCount(std::span<const std::uint8_t> info) {
    const std::uint32_t used = Le32(info, 32);
    return used == 0 ? 256 : static_cast<int>(std::min<std::uint32_t>(used, 257));
}

// Writes `count` pixels of one colour at (x, y); false when they would leave the row.
bool PutRun(platform::DibImage& image, int& x, int y, int count, platform::Rgb colour) {
    if (y < 0 || x + count > image.Width()) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        image.SetPixel(x++, y, colour);
    }
    return true;
}

} // namespace

std::optional<std::span<const std::uint8_t>> InfoHeader(std::span<const std::uint8_t> bmp) {
    if (bmp.size() >= 2 && bmp[0] == 'B' && bmp[1] == 'M') {
        bmp = bmp.size() > kFileHeader ? bmp.subspan(kFileHeader) : std::span<const std::uint8_t>{};
    }
    if (bmp.size() < kInfoHeader || Le32(bmp, 0) != kInfoHeader) {
        return std::nullopt;
    }
    return bmp;
}

bool ReadPalette(std::span<const std::uint8_t> info, std::span<platform::Rgb, 256> palette, int& count) {
    count = PaletteCount(info);
    if (count > 256 || Le16(info, 14) != 8 || Le32(info, 16) != kRle8 ||
        info.size() < kInfoHeader + 4 * static_cast<std::size_t>(count)) {
        return false;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const std::size_t at = kInfoHeader + 4 * i;
        palette[i] = {info[at + 2], info[at + 1], info[at]};
    }
    return true;
}

// Encoded runs, end of line, end of bitmap and absolute runs; deltas are not used by our pictures.
std::optional<platform::DibImage> DecodePixels(std::span<const std::uint8_t> info,
                                               std::span<const platform::Rgb, 256> palette) {
    const auto width = static_cast<std::int32_t>(Le32(info, 4));
    const auto height = static_cast<std::int32_t>(Le32(info, 8));
    platform::DibImage image = platform::DibImage::Create(width, height);
    if (height <= 0 || image.IsEmpty()) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> data =
        info.subspan(kInfoHeader + 4 * static_cast<std::size_t>(PaletteCount(info)));
    int x = 0;
    int y = height - 1; // bottom-up
    for (std::size_t at = 0; at + 1 < data.size();) {
        const int count = data[at];
        const std::uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            if (!PutRun(image, x, y, count, palette[value])) {
                return std::nullopt;
            }
        } else if (value == 0) {
            x = 0;
            --y;
        } else if (value == 1) {
            return image;
        } else if (value == 2) {
            return std::nullopt;
        } else {
            const std::size_t padded = (static_cast<std::size_t>(value) + 1U) & ~std::size_t{1};
            if (at + padded > data.size()) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < value; ++i) {
                if (!PutRun(image, x, y, 1, palette[data[at + i]])) {
                    return std::nullopt;
                }
            }
            at += padded;
        }
    }
    return std::nullopt; // no end-of-bitmap mark
}

} // namespace module_panel_detail

int ModulePanelBitmapId(const ModuleSize& size) {
    for (std::size_t i = 0; i < kModuleGlassSizes.size(); ++i) {
        if (kModuleGlassSizes[i].name == size.name) {
            return kModulePanelFirstBitmapId + static_cast<int>(i);
        }
    }
    return 0;
}

platform::DibImage LoadModulePanel(const ModuleSize& size, const ModuleTheme& theme) {
    const auto bytes = TessaryResources().Find(platform::ResourceKind::Bitmap, ModulePanelBitmapId(size));
    // The glass's shades of the default theme become the same shades of the chosen one.
    const auto recolour = [&theme](platform::Rgb colour) {
        for (int level = 0; level <= kModuleShadeLevels; ++level) {
            if (colour == ModuleGlassShade(kDefaultModuleTheme, level)) {
                return ModuleGlassShade(theme, level);
            }
        }
        return colour;
    };
    auto image = DecodeRle8Bmp(bytes, recolour);
    return image ? std::move(*image) : platform::DibImage{};
}
