#include "platform/drawing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <tuple>
#include <vector>

namespace {

using platform::DibImage;
using platform::Rect;
using platform::Rgb;

// Every pixel different, so a pixel from the wrong place cannot pass unnoticed.
DibImage Numbered(int w, int h, std::uint8_t salt) {
    DibImage image = DibImage::Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.SetPixel(x, y, Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), salt});
        }
    }
    return image;
}

bool Inside(const DibImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.Width() && y < image.Height();
}

// Plain per-pixel statements of the two operations, for comparison.
DibImage ExpectedBitBlt(DibImage target, Rect dst, const DibImage& source, int sx, int sy) {
    for (int y = std::max(dst.y, 0); y < std::min(dst.y + dst.height, target.Height()); ++y) {
        for (int x = std::max(dst.x, 0); x < std::min(dst.x + dst.width, target.Width()); ++x) {
            const int fx = sx + x - dst.x, fy = sy + y - dst.y;
            if (Inside(source, fx, fy)) {
                target.SetPixel(x, y, source.Pixel(fx, fy));
            }
        }
    }
    return target;
}

DibImage ExpectedStretch(DibImage target, Rect dst, const DibImage& source, Rect src) {
    for (int y = std::max(dst.y, 0); y < std::min(dst.y + dst.height, target.Height()); ++y) {
        for (int x = std::max(dst.x, 0); x < std::min(dst.x + dst.width, target.Width()); ++x) {
            const int fx = src.x + (x - dst.x) * src.width / dst.width;
            const int fy = src.y + (y - dst.y) * src.height / dst.height;
            if (Inside(source, fx, fy)) {
                target.SetPixel(x, y, source.Pixel(fx, fy));
            }
        }
    }
    return target;
}

struct BlitCase {
    const char* what;
    Rect dst;
    int sx, sy;
};

class BitBltCases : public testing::TestWithParam<BlitCase> {};

TEST_P(BitBltCases, CopiesExactlyTheOverlap) {
    const BlitCase& c = GetParam();
    DibImage target = Numbered(11, 9, 1);
    const DibImage source = Numbered(7, 6, 2);
    const DibImage expected = ExpectedBitBlt(target, c.dst, source, c.sx, c.sy);
    const bool drew = platform::BitBlt(target, c.dst, source, c.sx, c.sy);
    EXPECT_EQ(target, expected); // fill bytes included
    EXPECT_EQ(drew, target != Numbered(11, 9, 1));
}

INSTANTIATE_TEST_SUITE_P(Clipping, BitBltCases,
                         testing::Values(BlitCase{"inside", {2, 3, 4, 2}, 1, 1},
                                         BlitCase{"whole source", {0, 0, 7, 6}, 0, 0},
                                         BlitCase{"target left and top", {-2, -3, 5, 5}, 0, 0},
                                         BlitCase{"target right and bottom", {9, 7, 5, 5}, 0, 0},
                                         BlitCase{"source left and top", {3, 3, 5, 5}, -2, -1},
                                         BlitCase{"source right and bottom", {0, 0, 6, 6}, 4, 3},
                                         BlitCase{"both sides", {-1, 2, 20, 20}, -3, -2},
                                         BlitCase{"all outside target", {11, 0, 3, 3}, 0, 0},
                                         BlitCase{"all outside source", {0, 0, 3, 3}, 7, 0},
                                         BlitCase{"zero width", {1, 1, 0, 3}, 0, 0},
                                         BlitCase{"negative size", {4, 4, -3, -3}, 0, 0}),
                         [](const auto& param_info) { return std::to_string(param_info.index); });

class StretchCases : public testing::TestWithParam<std::pair<Rect, Rect>> {};

TEST_P(StretchCases, MapsEachPixelToItsNearestSource) {
    const auto [dst, src] = GetParam();
    DibImage target = Numbered(40, 45, 1);
    const DibImage source = Numbered(6, 9, 2);
    const DibImage expected = ExpectedStretch(target, dst, source, src);
    platform::StretchBlt(target, dst, source, src);
    EXPECT_EQ(target, expected);
}

INSTANTIATE_TEST_SUITE_P(Scales, StretchCases,
                         testing::Values(std::pair{Rect{2, 1, 25, 40}, Rect{0, 0, 5, 8}}, // the panel's cells
                                         std::pair{Rect{3, 0, 25, 48}, Rect{0, 0, 5, 8}}, // the test glyph: 5 x 6 dots
                                         std::pair{Rect{0, 0, 6, 9}, Rect{0, 0, 6, 9}},   // one to one
                                         std::pair{Rect{1, 1, 7, 11}, Rect{1, 2, 3, 4}},  // not a whole number
                                         std::pair{Rect{0, 0, 3, 4}, Rect{0, 0, 6, 9}},   // reduction
                                         std::pair{Rect{-12, -30, 30, 48},
                                                   Rect{0, 0, 5, 8}}, // clipped at the target's start
                                         std::pair{Rect{30, 30, 25, 40}, Rect{1, 1, 5, 8}},   // clipped at its end
                                         std::pair{Rect{0, 0, 20, 20}, Rect{-2, -2, 10, 10}}, // source partly outside
                                         std::pair{Rect{5, 5, 10, 10}, Rect{4, 7, 5, 5}}));

// Enlargements wholly inside both images take a path of their own: touching every edge, with
// different factors per axis, and with rows too wide to build many of them at once.
TEST(StretchBlt, WholeNumberEnlargementsInsideBothImagesMatchThePlainMapping) {
    const std::vector<std::tuple<Rect, Rect>> cases{
        {{715, 14, 5, 6}, {239, 3, 1, 1}},   // one pixel into the far corner of both images
        {{0, 0, 720, 20}, {0, 0, 240, 4}},   // over 2 KiB a row: too wide to build ahead
        {{10, 2, 600, 15}, {0, 1, 200, 3}},  // 1,800 bytes a row: built one row at a time
        {{10, 2, 300, 15}, {40, 1, 100, 3}}, // 900 bytes a row: two rows, then the last
        {{3, 1, 25, 18}, {7, 0, 5, 3}},      // five across, six down
        {{700, 0, 20, 4}, {220, 0, 20, 4}},  // one to one
    };
    const DibImage source = Numbered(240, 4, 2);
    for (const auto& [dst, src] : cases) {
        DibImage target = Numbered(720, 20, 1);
        const DibImage expected = ExpectedStretch(target, dst, source, src);
        EXPECT_TRUE(platform::StretchBlt(target, dst, source, src));
        EXPECT_EQ(target, expected) << dst.x << ", " << dst.y << ", " << dst.width << " x " << dst.height;
    }
}

TEST(StretchBlt, WholeNumberEnlargementRepeatsEachPixelIntoABlock) {
    const DibImage source = Numbered(2, 3, 7);
    DibImage target = DibImage::Create(10, 15);
    ASSERT_TRUE(platform::StretchBlt(target, {0, 0, 10, 15}, source, {0, 0, 2, 3}));
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 10; ++x) {
            ASSERT_EQ(target.Pixel(x, y), source.Pixel(x / 5, y / 5)) << x << ", " << y;
        }
    }
}

TEST(Drawing, EmptyImagesAndEmptyRectanglesDrawNothing) {
    DibImage target = Numbered(8, 8, 1);
    const DibImage before = target;
    DibImage empty;
    const DibImage source = Numbered(4, 4, 2);
    EXPECT_FALSE(platform::BitBlt(target, {0, 0, 4, 4}, DibImage{}, 0, 0));
    EXPECT_FALSE(platform::BitBlt(empty, {0, 0, 4, 4}, source, 0, 0));
    EXPECT_FALSE(platform::StretchBlt(target, {0, 0, 4, 4}, DibImage{}, {0, 0, 1, 1}));
    EXPECT_FALSE(platform::StretchBlt(empty, {0, 0, 4, 4}, source, {0, 0, 4, 4}));
    EXPECT_FALSE(platform::StretchBlt(target, {0, 0, 4, 4}, source, {0, 0, 0, 4}));
    EXPECT_FALSE(platform::StretchBlt(target, {0, 0, -4, 4}, source, {0, 0, 4, 4}));
    EXPECT_EQ(target, before);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Drawing, ExtremeCoordinatesStayInBounds) {
    DibImage target = Numbered(8, 8, 1);
    const DibImage source = Numbered(4, 4, 2);
    const DibImage before = target;
    const std::vector<Rect> rects{{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                  {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                                  {INT_MAX - 1, 0, 5, 5},
                                  {0, INT_MIN, 5, INT_MAX}};
    // Every one of these lies wholly outside the target or maps wholly outside the source.
    for (const Rect& r : rects) {
        EXPECT_FALSE(platform::BitBlt(target, r, source, r.x, r.y));
        EXPECT_FALSE(platform::BitBlt(target, {0, 0, 4, 4}, source, r.x, r.y));
        EXPECT_FALSE(platform::StretchBlt(target, r, source, {0, 0, 4, 4}));
        platform::StretchBlt(target, {0, 0, 4, 4}, source, r);
    }
    EXPECT_EQ(target, before);
}

TEST(Drawing, CopiesWithinOneImageReadTheOriginalPixels) {
    for (const auto& [dx, dy] : {std::pair{2, 3}, {-2, -3}, {0, 1}, {1, 0}}) {
        DibImage image = Numbered(12, 12, 3);
        const DibImage original = image;
        const Rect dst{3 + dx, 3 + dy, 6, 6};
        platform::BitBlt(image, dst, image, 3, 3);
        EXPECT_EQ(image, ExpectedBitBlt(original, dst, original, 3, 3)) << dx << ", " << dy;

        DibImage stretched = original;
        platform::StretchBlt(stretched, {0, 0, 12, 12}, stretched, {2, 2, 4, 4});
        EXPECT_EQ(stretched, ExpectedStretch(original, {0, 0, 12, 12}, original, {2, 2, 4, 4}));
    }
}

} // namespace
