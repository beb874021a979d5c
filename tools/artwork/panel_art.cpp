#include "tools/artwork/panel_art.h"

#include "tools/artwork/raster.h"

#include <algorithm>
#include <cmath>

namespace artwork {
namespace {

constexpr int kWidth = 529;
constexpr int kHeight = 187;

// The viewing window, inclusive pixel bounds; its inside is exactly the glyph sheet's background.
constexpr int kWinLeft = 19, kWinTop = 35, kWinRight = 512, kWinBottom = 152;
constexpr double kWinRadius = 4.0;
constexpr Colour kLitWindow{212, 225, 13};
constexpr Colour kShadowDelta{14, 14, -4}; // the bezel's shade at the window's very edge
constexpr int kTopShadow = 8, kLeftShadow = 6, kBottomShadow = 6;

constexpr Colour kBezel{32, 24, 21};
constexpr int kRim = 3;

// Slight grain with now and then a lighter fleck, as on a painted metal frame.
Colour BezelTexture(SplitMix64& rng) {
    const double grain = rng.Unit() * 2.0 - 1.0;
    const double fleck = std::pow(rng.Unit(), 4.0) * 20.0;
    const double v = grain + fleck;
    return {kBezel.r + v, kBezel.g + v, kBezel.b + v * 0.8};
}

// The rim: a rounded outer edge, lit from the top left.
Colour RimShade(int x, int y, Colour textured) {
    const int depth = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y});
    static constexpr double kLift[kRim] = {78, 60, 36};
    const bool lit = x + y < (kWidth - 1 - x) + (kHeight - 1 - y);
    const double lift = kLift[depth] + (lit ? 4.0 : -4.0);
    return {textured.r + lift, textured.g + lift, textured.b + lift * 0.85};
}

// Faint lighter lines where the frame folds inwards.
double FrameLineLift(int x, int y) {
    if (x < kRim || x >= kWidth - kRim) {
        return 0;
    }
    const bool upper = y >= 17 && y <= 19;
    const bool lower = y >= 176 && y <= 178;
    if (!upper && !lower) {
        return 0;
    }
    const int middle = upper ? 18 : 177;
    return y == middle ? 14.0 : 6.0;
}

// The bezel next to the window is cut at an angle: darker above and left, catching light below.
double InsetEdgeLift(int x, int y) {
    const bool besideX = x >= kWinLeft - 2 && x <= kWinRight + 2;
    const bool besideY = y >= kWinTop - 2 && y <= kWinBottom + 2;
    if (besideX && (y == kWinTop - 1 || y == kWinTop - 2)) {
        return -8.0;
    }
    if (besideY && (x == kWinLeft - 1 || x == kWinLeft - 2)) {
        return -6.0;
    }
    if (besideX && (y == kWinBottom + 1 || y == kWinBottom + 2)) {
        return 8.0;
    }
    if (besideY && (x == kWinRight + 1 || x == kWinRight + 2)) {
        return 5.0;
    }
    return 0;
}

Colour Lift(Colour c, double v) {
    return {c.r + v, c.g + v, c.b + v * 0.85};
}

// How deep into the bezel's shadow a window pixel lies: 0 none, 1 at the edge.
double ShadowDepth(int x, int y) {
    const auto band = [](int inside, int width) {
        return inside < width ? 1.0 - static_cast<double>(inside) / width : 0.0;
    };
    const double right = x == kWinRight ? 0.4 : 0.0;
    return std::max(
        {band(y - kWinTop, kTopShadow), band(x - kWinLeft, kLeftShadow), band(kWinBottom - y, kBottomShadow), right});
}

Colour WindowShade(int x, int y) {
    const double depth = ShadowDepth(x, y);
    return {kLitWindow.r - kShadowDelta.r * depth, kLitWindow.g - kShadowDelta.g * depth,
            kLitWindow.b - kShadowDelta.b * depth};
}

// Share of pixel (x, y) covered by the window's rounded rectangle.
double WindowCoverage(int x, int y) {
    const Colour c = Supersample(x, y, 4, [](Point p) {
        const double d = RoundedRectDistance(p, kWinLeft, kWinTop, kWinRight + 1.0, kWinBottom + 1.0, kWinRadius);
        const double v = d <= 0 ? 1.0 : 0.0;
        return Colour{v, v, v};
    });
    return c.r;
}

Colour BezelPixel(int x, int y, SplitMix64& rng) {
    const Colour textured = BezelTexture(rng);
    const int depth = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y});
    if (depth < kRim) {
        return RimShade(x, y, textured);
    }
    return Lift(textured, FrameLineLift(x, y) + InsetEdgeLift(x, y));
}

} // namespace

platform::DibImage BuildPanel() {
    platform::DibImage panel = platform::DibImage::Create(kWidth, kHeight);
    SplitMix64 rng(0x7E55A2F1D0C4B3ULL);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Colour bezel = BezelPixel(x, y, rng); // drawn for every pixel, so the grain never shifts
            const bool inWindow = x >= kWinLeft && x <= kWinRight && y >= kWinTop && y <= kWinBottom;
            const double cover = inWindow ? WindowCoverage(x, y) : 0.0;
            panel.SetPixel(x, y, ToRgb(Mix(bezel, WindowShade(x, y), cover)));
        }
    }
    return panel;
}

} // namespace artwork
