#include "render/glyph_sheet.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using platform::DibImage;
using render_test::kLit;
using render_test::kUnlit;

class GlyphSheetTest : public testing::Test {
protected:
    void SetUp() override { sheet.Load(); }

    // The cell as the renderer gets it: eight rows of five '0'/'1', space separated.
    std::string Cell(std::uint8_t code) const {
        DibImage scratch = DibImage::Create(5, 8);
        sheet.CopyGlyph(code, scratch);
        std::string text;
        for (int y = 0; y < 8; ++y) {
            text += y == 0 ? "" : " ";
            for (int x = 0; x < 5; ++x) {
                text += scratch.Pixel(x, y) == kLit ? '1' : '0';
            }
        }
        return text;
    }

    CGlyphSheet sheet;
};

TEST_F(GlyphSheetTest, SheetHoldsExactlyTwoColoursInTheStatedCounts) {
    const DibImage& image = sheet.Image();
    ASSERT_EQ(image.Width(), 160);
    ASSERT_EQ(image.Height(), 64);
    int lit = 0, unlit = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 160; ++x) {
            const platform::Rgb p = image.Pixel(x, y);
            lit += p == kLit;
            unlit += p == kUnlit;
        }
    }
    EXPECT_EQ(lit, 2261);
    EXPECT_EQ(unlit, 7979);
}

struct RectCase {
    std::uint8_t code;
    int left, top;
};

TEST(GlyphRect, PlacesEachCodeInItsCell) {
    for (const RectCase& c : {RectCase{0x41, 5, 16},
                              {0x20, 0, 8},
                              {0xFF, 155, 56},
                              {0x80, 0, 32},
                              {0xDF, 155, 48},
                              {0x00, 0, 0},
                              {0x1F, 155, 0}}) {
        const platform::Rect r = CGlyphSheet::GlyphRect(c.code);
        EXPECT_EQ(r.x, c.left) << int{c.code};
        EXPECT_EQ(r.y, c.top) << int{c.code};
        EXPECT_EQ(r.width, 5);
        EXPECT_EQ(r.height, 8);
    }
}

TEST_F(GlyphSheetTest, TellingCells) {
    const std::pair<std::uint8_t, const char*> cells[] = {
        {0x41, "01110 10001 10001 10001 11111 10001 10001 00000"}, // A
        {0x5C, "10001 01010 11111 00100 11111 00100 00100 00000"}, // yen sign
        {0x7E, "00000 00100 00010 11111 00010 00100 00000 00000"}, // right arrow
        {0x7F, "00000 00100 01000 11111 01000 00100 00000 00000"}, // left arrow
        {0xDF, "11100 10100 11100 00000 00000 00000 00000 00000"}, // small circle
        {0xE7, "00000 00000 01111 10001 10001 10001 01111 00001"}, // g with its descender
        {0xFF, "11111 11111 11111 11111 11111 11111 11111 11111"}, // full block
    };
    for (const auto& [code, rows] : cells) {
        EXPECT_EQ(Cell(code), rows) << std::hex << int{code};
    }
}

TEST_F(GlyphSheetTest, BlankCellsAreExactlyTheStatedOnes) {
    std::set<int> blank;
    for (int code = 0; code < 256; ++code) {
        if (Cell(static_cast<std::uint8_t>(code)).find('1') == std::string::npos) {
            blank.insert(code);
        }
    }
    std::set<int> expected{0xFE};
    for (int code = 0x00; code <= 0x20; ++code) {
        expected.insert(code);
    }
    for (int code = 0x80; code <= 0xA0; ++code) {
        expected.insert(code);
    }
    EXPECT_EQ(blank.size(), 67U);
    EXPECT_EQ(blank, expected);
}

TEST_F(GlyphSheetTest, DotRowSevenIsLitOnlyForDescendersAndTheBlock) {
    std::set<int> lit;
    for (int code = 0; code < 256; ++code) {
        if (Cell(static_cast<std::uint8_t>(code)).substr(42).find('1') != std::string::npos) {
            lit.insert(code);
        }
    }
    EXPECT_EQ(lit, (std::set<int>{0xE2, 0xE4, 0xE6, 0xE7, 0xEA, 0xF0, 0xF1, 0xF9, 0xFF}));
}

TEST_F(GlyphSheetTest, CopyReplacesEveryPixelOfTheScratchImage) {
    DibImage scratch = DibImage::Create(5, 8);
    sheet.CopyGlyph(0xFF, scratch);
    sheet.CopyGlyph(0x20, scratch);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(scratch.Pixel(x, y), kUnlit) << x << ", " << y;
        }
    }
}

TEST(GlyphSheetUnloaded, CopyLeavesTheScratchImageAsItWas) {
    const CGlyphSheet unloaded;
    DibImage scratch = DibImage::Create(5, 8);
    scratch.SetPixel(2, 3, platform::Rgb{1, 2, 3});
    const DibImage before = scratch;
    unloaded.CopyGlyph(0x41, scratch);
    EXPECT_EQ(scratch, before);
}

} // namespace
