#include "tools/artwork/status_art.h"

#include "tools/artwork/raster.h"

#include <algorithm>
#include <array>

namespace artwork {
namespace {

constexpr Colour kBackground{250, 235, 215};
constexpr int kSamples = 5;

template <typename Shade> platform::DibImage Paint(int width, int height, Shade shade) {
    platform::DibImage image = platform::DibImage::Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.SetPixel(x, y, ToRgb(Supersample(x, y, kSamples, shade)));
        }
    }
    return image;
}

// The check mark's centre line: a short stroke down to the right, a long one up to the right.
constexpr std::array<Point, 3> kTick{{{8.0, 19.0}, {14.5, 26.0}, {28.0, 8.5}}};
constexpr double kTickHalfWidth = 3.4;
constexpr Colour kOrange{221, 118, 82};
constexpr Colour kOrangeLight{244, 150, 92};
constexpr Point kShadowOffset{2.2, 2.2};

double TickDistance(Point p) {
    return std::min(DistanceToSegment(p, kTick[0], kTick[1]), DistanceToSegment(p, kTick[1], kTick[2]));
}

bool InTick(Point p) {
    return TickDistance(p) <= kTickHalfWidth;
}

Colour TickSample(Point p) {
    if (InTick(p)) {
        // Light comes from the top left: the edge facing it is brighter, the rest one flat orange.
        return InTick({p.x - 1.6, p.y - 1.6}) ? kOrange : kOrangeLight;
    }
    if (InTick({p.x - kShadowOffset.x, p.y - kShadowOffset.y})) {
        return {0, 0, 0};
    }
    return kBackground;
}

// The cross: two strokes corner to corner, layered rim, outline and body.
constexpr double kCrossHalfWidth = 3.6;
constexpr double kOutline = 1.8;
constexpr double kRimWidth = 1.4;

double CrossDistance(Point p) {
    return std::min(DistanceToSegment(p, {10.5, 10.0}, {27.5, 26.0}), DistanceToSegment(p, {27.5, 10.0}, {10.5, 26.0}));
}

Colour CrossSample(Point p) {
    const double d = CrossDistance(p);
    if (d <= kCrossHalfWidth) {
        // Greys from 164 at the top left to 128 at the bottom right, as if lit from the top left.
        const double t = std::clamp((p.x + p.y - 16.0) / 38.0, 0.0, 1.0);
        const double grey = 164.0 - 36.0 * t;
        return {grey, grey, grey};
    }
    if (d <= kCrossHalfWidth + kOutline) {
        return {0, 0, 0};
    }
    if (d <= kCrossHalfWidth + kOutline + kRimWidth) {
        return {255, 255, 255};
    }
    return kBackground;
}

} // namespace

platform::DibImage BuildPortOpenMark() {
    return Paint(36, 37, TickSample);
}

platform::DibImage BuildPortClosedMark() {
    return Paint(38, 36, CrossSample);
}

} // namespace artwork
