// The facts of the empty panel picture, bitmap 129, on which every drawing lands.

#include "render_test_support.h"
#include "res/resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using platform::DibImage;
using platform::Rgb;

struct Mean {
    double r = 0, g = 0, b = 0;
    int count = 0;
};

Mean MeanOver(const DibImage& image, const std::function<bool(int, int)>& where) {
    Mean m;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            if (where(x, y)) {
                const Rgb p = image.Pixel(x, y);
                m.r += p.r;
                m.g += p.g;
                m.b += p.b;
                ++m.count;
            }
        }
    }
    return {m.r / m.count, m.g / m.count, m.b / m.count, m.count};
}

void ExpectNear(const Mean& m, double r, double g, double b, double tolerance) {
    EXPECT_NEAR(m.r, r, tolerance);
    EXPECT_NEAR(m.g, g, tolerance);
    EXPECT_NEAR(m.b, b, tolerance);
}

bool InWindow(int x, int y) {
    return x >= 19 && x <= 512 && y >= 35 && y <= 152;
}

class PanelPicture : public testing::Test {
protected:
    const DibImage panel = TessaryResources().LoadBitmapResource(129);
};

TEST_F(PanelPicture, InsideOfTheWindowIsTheSheetsBackgroundExactly) {
    ASSERT_EQ(panel.Width(), 529);
    ASSERT_EQ(panel.Height(), 187);
    EXPECT_EQ(panel.Stride(), 1588U);
    for (int y = 43; y <= 146; ++y) {
        for (int x = 25; x <= 511; ++x) {
            ASSERT_EQ(panel.Pixel(x, y), render_test::kUnlit) << x << ", " << y;
        }
    }
    // The band around the inside is a darker shade, so the inside ends exactly where stated.
    for (const auto& [x, y] : {std::pair{24, 100}, {512, 100}, {200, 42}, {200, 147}}) {
        EXPECT_NE(panel.Pixel(x, y), render_test::kUnlit) << x << ", " << y;
    }
}

TEST_F(PanelPicture, ShadowBandsAreADarkerYellowGreen) {
    const Mean top = MeanOver(panel, [](int x, int y) { return x >= 25 && x <= 511 && y >= 35 && y <= 42; });
    const Mean left = MeanOver(panel, [](int x, int y) { return x >= 19 && x <= 24 && y >= 43 && y <= 146; });
    const Mean bottom = MeanOver(panel, [](int x, int y) { return x >= 25 && x <= 511 && y >= 147 && y <= 152; });
    for (const Mean& band : {top, left, bottom}) {
        ExpectNear(band, 205, 218, 15, 2.5);
    }
}

TEST_F(PanelPicture, WindowHasRoundedCornersAndADarkBezelAroundIt) {
    for (const auto& [x, y] : {std::pair{19, 35}, {512, 35}, {19, 152}, {512, 152}}) {
        EXPECT_LT(panel.Pixel(x, y).g, 150) << "corner " << x << ", " << y; // mostly bezel
    }
    for (const auto& [x, y] : {std::pair{23, 39}, {508, 39}, {23, 148}, {508, 148}, {19, 100}, {266, 35}}) {
        EXPECT_GT(panel.Pixel(x, y).g, 190) << x << ", " << y; // lit window
    }
    for (const auto& [x, y] : {std::pair{18, 100}, {513, 100}, {266, 34}, {266, 153}}) {
        EXPECT_LT(panel.Pixel(x, y).g, 60) << x << ", " << y;
    }
}

TEST_F(PanelPicture, BezelIsDarkAndTexturedWithALighterRim) {
    const Mean bezel =
        MeanOver(panel, [](int x, int y) { return !InWindow(x, y) && x >= 3 && y >= 3 && x <= 525 && y <= 183; });
    ExpectNear(bezel, 36, 28, 24, 2.5);
    const Mean rim = MeanOver(panel, [](int x, int y) { return x < 3 || y < 3 || x > 525 || y > 183; });
    ExpectNear(rim, 94, 86, 75, 4);
    // Textured: the bezel is no flat fill, though most of it lies close to its darkest tone.
    const Mean spread = MeanOver(panel, [&](int x, int y) {
        return y >= 5 && y <= 15 && x >= 5 && x <= 520 && std::abs(panel.Pixel(x, y).r - 32) <= 2;
    });
    EXPECT_GT(spread.count, 516 * 11 / 2);
    EXPECT_LT(spread.count, 516 * 11);
}

TEST_F(PanelPicture, FaintLinesMarkTheFramesInnerEdge) {
    const auto row = [&](int y) {
        return MeanOver(panel, [y](int x, int yy) { return yy == y && x >= 3 && x <= 525; });
    };
    for (const int y : {17, 18, 19, 176, 177, 178}) {
        EXPECT_GT(row(y).r, row(y < 100 ? 12 : 170).r + 4) << y;
        EXPECT_LT(row(y).r, 60) << y; // faint
    }
}

} // namespace
