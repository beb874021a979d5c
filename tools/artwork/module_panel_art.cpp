#include "tools/artwork/module_panel_art.h"

#include "render/module_look.h"
#include "tools/artwork/raster.h"

#include <algorithm>
#include <cmath>

namespace artwork {
namespace {

using G = ModuleGeometry;

constexpr Colour kBezel{30, 30, 32}; // a black metal frame
constexpr int kRim = 3;
constexpr double kRadius = 4.0;
constexpr int kTopShadow = 8, kLeftShadow = 6, kBottomShadow = 6;

struct Frame {
    int width, height, right, bottom; // picture size; window's right and bottom, inclusive
};

Colour Lift(Colour c, double v) {
    return {c.r + v, c.g + v, c.b + v};
}

// The rim, lit from the top left; a fold line below the top and above the bottom edge.
Colour BezelPixel(const Frame& f, int x, int y) {
    const int depth = std::min({x, y, f.width - 1 - x, f.height - 1 - y});
    if (depth < kRim) {
        static constexpr double kLift[kRim] = {70, 52, 30};
        const bool lit = x + y < (f.width - 1 - x) + (f.height - 1 - y);
        return Lift(kBezel, kLift[depth] + (lit ? 6.0 : -6.0));
    }
    if (y == 18 || y == f.height - 10) {
        return Lift(kBezel, 12.0);
    }
    const bool besideX = x >= G::kWindowLeft - 2 && x <= f.right + 2;
    const bool besideY = y >= G::kWindowTop - 2 && y <= f.bottom + 2;
    if (besideX && (y == G::kWindowTop - 1 || y == G::kWindowTop - 2)) {
        return Lift(kBezel, -8.0);
    }
    if (besideY && (x == G::kWindowLeft - 1 || x == G::kWindowLeft - 2)) {
        return Lift(kBezel, -6.0);
    }
    if (besideX && (y == f.bottom + 1 || y == f.bottom + 2)) {
        return Lift(kBezel, 8.0);
    }
    return kBezel;
}

// Shade level of a glass pixel: 0 lit, up to kModuleShadeLevels at the bezel's edge.
int ShadeLevel(const Frame& f, int x, int y) {
    const auto band = [](int inside, int width) {
        return inside < width ? 1.0 - static_cast<double>(inside) / width : 0.0;
    };
    const double depth = std::max({band(y - G::kWindowTop, kTopShadow), band(x - G::kWindowLeft, kLeftShadow),
                                   band(f.bottom - y, kBottomShadow), x == f.right ? 0.4 : 0.0});
    return static_cast<int>(std::lround(depth * kModuleShadeLevels));
}

bool InWindow(const Frame& f, int x, int y) {
    const Point centre{x + 0.5, y + 0.5};
    return RoundedRectDistance(centre, G::kWindowLeft, G::kWindowTop, f.right + 1.0, f.bottom + 1.0, kRadius) <= 0;
}

platform::Rgb PixelAt(const Frame& f, int x, int y) {
    if (InWindow(f, x, y)) {
        return ModuleGlassShade(kDefaultModuleTheme, ShadeLevel(f, x, y));
    }
    return ToRgb(BezelPixel(f, x, y));
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(v >> 8U & 0xFFU));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFFU);
    Put16(out, v >> 16U);
}

// One row as encoded runs of at most 255 pixels, then the end-of-line mark.
void EncodeRow(const std::vector<std::uint8_t>& indices, std::vector<std::uint8_t>& out) {
    for (std::size_t x = 0; x < indices.size();) {
        std::size_t run = 1;
        while (x + run < indices.size() && run < 255 && indices[x + run] == indices[x]) {
            ++run;
        }
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(indices[x]);
        x += run;
    }
    out.insert(out.end(), {0, 0});
}

} // namespace

namespace {

// The picture as palette indices, a row a vector, and the palette they index.
struct IndexedPicture {
    std::vector<platform::Rgb> palette;
    std::vector<std::vector<std::uint8_t>> rows;
};

IndexedPicture IndexPixels(const Frame& f) {
    IndexedPicture picture;
    picture.rows.resize(static_cast<std::size_t>(f.height));
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const platform::Rgb colour = PixelAt(f, x, y);
            auto found = std::find(picture.palette.begin(), picture.palette.end(), colour);
            if (found == picture.palette.end()) {
                picture.palette.push_back(colour); // a few dozen shades: far below 256
                found = picture.palette.end() - 1;
            }
            picture.rows[static_cast<std::size_t>(y)].push_back(
                static_cast<std::uint8_t>(found - picture.palette.begin()));
        }
    }
    return picture;
}

// A BMP file with an 8-bit palette and run-length encoded rows.
std::vector<std::uint8_t> Rle8Bmp(const IndexedPicture& picture, int width, int height) {
    std::vector<std::uint8_t> pixels;
    for (auto row = picture.rows.rbegin(); row != picture.rows.rend(); ++row) { // bottom-up
        EncodeRow(*row, pixels);
    }
    pixels.insert(pixels.end(), {0, 1});

    const auto paletteBytes = static_cast<std::uint32_t>(picture.palette.size() * 4);
    const std::uint32_t offset = 14 + 40 + paletteBytes;
    std::vector<std::uint8_t> out{'B', 'M'};
    Put32(out, offset + static_cast<std::uint32_t>(pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 1); // BI_RLE8
    Put32(out, static_cast<std::uint32_t>(pixels.size()));
    Put32(out, 2835); // 72 dpi
    Put32(out, 2835);
    Put32(out, static_cast<std::uint32_t>(picture.palette.size()));
    Put32(out, 0);
    for (const platform::Rgb& c : picture.palette) {
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

} // namespace

std::vector<std::uint8_t> BuildModulePanelBmp(const ModuleSize& size) {
    const Frame f{G::PanelWidth(size.columns), G::PanelHeight(size.rows), G::WindowRight(size.columns),
                  G::WindowBottom(size.rows)};
    return Rle8Bmp(IndexPixels(f), f.width, f.height);
}

} // namespace artwork
