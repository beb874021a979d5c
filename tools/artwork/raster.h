#pragma once
// Small helpers shared by the artwork generators: colours in floating point, a seeded PRNG,
// distances to shapes and anti-aliasing by supersampling.

#include "platform/dib_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace artwork {

struct Colour {
    double r = 0, g = 0, b = 0;
};

inline Colour Mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline std::uint8_t ToByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

inline platform::Rgb ToRgb(Colour c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
}

// Deterministic on every platform: the textures must regenerate byte for byte.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11U) / 9007199254740992.0; }

private:
    std::uint64_t m_state;
};

struct Point {
    double x = 0, y = 0;
};

inline double DistanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Signed distance to a rectangle with rounded corners (negative inside).
inline double RoundedRectDistance(Point p, double left, double top, double right, double bottom, double radius) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double qx = std::abs(p.x - cx) - ((right - left) / 2 - radius);
    const double qy = std::abs(p.y - cy) - ((bottom - top) / 2 - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Averages `shade` over n x n sample points spread evenly inside pixel (x, y).
template <typename Shade> Colour Supersample(int x, int y, int n, Shade shade) {
    Colour sum;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const Colour c = shade(Point{x + (i + 0.5) / n, y + (j + 0.5) / n});
            sum.r += c.r;
            sum.g += c.g;
            sum.b += c.b;
        }
    }
    const double count = n * n;
    return {sum.r / count, sum.g / count, sum.b / count};
}

} // namespace artwork
