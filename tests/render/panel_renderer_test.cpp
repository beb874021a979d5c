#include "render/panel_renderer.h"
#include "render_test_support.h"
#include "res/resources.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace {

using platform::DibImage;
using platform::Rgb;
using render_test::kLit;
using render_test::kUnlit;

constexpr int kColumns = 16;

int CellLeft(int column) {
    return 30 + 30 * column;
}
int CellTop(int row) {
    return row == 0 ? 50 : 98;
}

bool InACell(int x, int y) {
    const bool inRow = (y >= 50 && y <= 89) || (y >= 98 && y <= 137);
    return inRow && x >= 30 && x <= 504 && (x - 30) % 30 < 25;
}

CLcdController::Row RowOf(std::string_view text) {
    CLcdController::Row row{};
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<std::uint8_t>(text[i]);
    }
    return row;
}

class PanelRendererTest : public testing::Test {
protected:
    void SetUp() override {
        controller.Reset();
        renderer.LoadImages();
        sheet.Load();
    }

    void DisplayOn() { controller.Execute(BusTransfer{false, false, 0x0C}); }

    void SetRows(const CLcdController::Row& top, const CLcdController::Row& bottom) {
        controller.SetVisibleRow(0, top);
        controller.SetVisibleRow(1, bottom);
    }

    const DibImage& Panel() const { return renderer.PanelImage(); }

    // Every pixel of the cell at (row, column) is the code's sheet dot, five times enlarged.
    void ExpectCell(int row, int column, std::uint8_t code) const {
        const platform::Rect src = CGlyphSheet::GlyphRect(code);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 25; ++x) {
                const Rgb want = sheet.Image().Pixel(src.x + x / 5, src.y + y / 5);
                ASSERT_EQ(Panel().Pixel(CellLeft(column) + x, CellTop(row) + y), want)
                    << "row " << row << " column " << column << " code " << int{code} << " at " << x << ", " << y;
            }
        }
    }

    // Pixels outside the 32 cells are those of the picture as loaded.
    void ExpectOutsideCellsUntouched() const {
        for (int y = 0; y < original.Height(); ++y) {
            for (int x = 0; x < original.Width(); ++x) {
                if (!InACell(x, y)) {
                    ASSERT_EQ(Panel().Pixel(x, y), original.Pixel(x, y)) << x << ", " << y;
                }
            }
        }
    }

    void ExpectFilled(int x0, int x1, int y0, int y1, Rgb colour) const {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                ASSERT_EQ(Panel().Pixel(x, y), colour) << x << ", " << y;
            }
        }
    }

    const DibImage original = TessaryResources().LoadBitmapResource(129);
    CLcdController controller;
    render_test::RecordingWindow window;
    CPanelRenderer renderer{controller, window};
    CGlyphSheet sheet;
};

TEST_F(PanelRendererTest, LoadImagesShowsTheVeryPanelInControl1000Unchanged) {
    EXPECT_EQ(Panel(), original);
    ASSERT_EQ(window.pictures.size(), 1U);
    EXPECT_EQ(window.pictures[0].first, 1000);
    EXPECT_EQ(window.pictures[0].second, &renderer.PanelImage());
    EXPECT_EQ(window.invalidations, 0);
}

TEST_F(PanelRendererTest, CapitalAAtTheFirstPosition) {
    DisplayOn();
    SetRows(RowOf("A               "), RowOf("                "));
    renderer.Render();
    ExpectFilled(35, 49, 50, 54, kLit); // glyph row 01110
    ExpectFilled(30, 34, 50, 54, kUnlit);
    ExpectFilled(50, 54, 50, 54, kUnlit);
    ExpectFilled(30, 54, 85, 89, kUnlit); // glyph row 7
    ExpectCell(0, 0, 0x41);
    EXPECT_EQ(window.invalidations, 1);
}

TEST_F(PanelRendererTest, FullBlockAtTheLastPosition) {
    DisplayOn();
    CLcdController::Row bottom = RowOf("                ");
    bottom[15] = 0xFF;
    SetRows(RowOf("                "), bottom);
    renderer.Render();
    ExpectFilled(480, 504, 98, 137, kLit);
}

TEST_F(PanelRendererTest, CodesAbove0x80DrawTheirOwnCells) {
    DisplayOn();
    CLcdController::Row top = RowOf("                ");
    top[0] = 0xDF;
    SetRows(top, RowOf("                "));
    renderer.Render();
    for (int y = 50; y <= 64; ++y) {
        for (int x = 30; x <= 44; ++x) {
            const bool centre = x >= 35 && x <= 39 && y >= 55 && y <= 59;
            ASSERT_EQ(Panel().Pixel(x, y), centre ? kUnlit : kLit) << x << ", " << y;
        }
    }
}

TEST_F(PanelRendererTest, DisplayOffDrawsEveryCellBlankWhateverTheRowsHold) {
    CLcdController::Row full{};
    full.fill(0xFF);
    SetRows(full, full);
    DisplayOn();
    renderer.Render();
    controller.Execute(BusTransfer{false, false, 0x08}); // display off
    renderer.Render();
    // The cells lie inside the window's single colour, so the whole picture is as loaded.
    EXPECT_EQ(Panel(), original);
    EXPECT_EQ(window.invalidations, 2);
}

TEST_F(PanelRendererTest, ManyRendersRedrawEveryCellAndTouchNothingElse) {
    DisplayOn();
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245U + 12345U;
        return static_cast<std::uint8_t>(state >> 16U);
    };
    for (int round = 0; round < 40; ++round) {
        CLcdController::Row top{}, bottom{};
        for (std::size_t i = 0; i < top.size(); ++i) {
            top[i] = next();
            bottom[i] = next();
        }
        SetRows(top, bottom);
        renderer.Render();
        if (round % 13 == 0 || round == 39) {
            for (int column = 0; column < kColumns; ++column) {
                ExpectCell(0, column, top[static_cast<std::size_t>(column)]);
                ExpectCell(1, column, bottom[static_cast<std::size_t>(column)]);
            }
        }
    }
    ExpectOutsideCellsUntouched();
    EXPECT_EQ(window.invalidations, 40);
}

TEST_F(PanelRendererTest, EveryCellPixelIsOneOfTheTwoColours) {
    DisplayOn();
    for (int start = 0; start < 256; start += 32) {
        CLcdController::Row top{}, bottom{};
        for (std::size_t i = 0; i < top.size(); ++i) {
            top[i] = static_cast<std::uint8_t>(start + static_cast<int>(i));
            bottom[i] = static_cast<std::uint8_t>(start + 16 + static_cast<int>(i));
        }
        SetRows(top, bottom);
        renderer.Render();
        for (int y = 0; y < Panel().Height(); ++y) {
            for (int x = 0; x < Panel().Width(); ++x) {
                if (InACell(x, y)) {
                    const Rgb p = Panel().Pixel(x, y);
                    ASSERT_TRUE(p == kLit || p == kUnlit) << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(PanelRendererTest, TestGlyphLeavesFourBlocksInTheGapsAfterARender) {
    renderer.DrawTestGlyph();
    EXPECT_EQ(window.invalidations, 1);
    // Stretched to 25 x 48: dot rows 6 pixels high, so its top row spans y 50 to 55.
    ExpectFilled(55, 69, 50, 55, kLit);
    renderer.Render(); // display off: every cell blank again
    const std::array<std::array<int, 4>, 4> blocks{
        {{55, 59, 50, 55}, {55, 59, 74, 79}, {50, 54, 90, 91}, {70, 74, 90, 91}}};
    for (int y = 0; y < Panel().Height(); ++y) {
        for (int x = 0; x < Panel().Width(); ++x) {
            bool inBlock = false;
            for (const auto& b : blocks) {
                inBlock = inBlock || (x >= b[0] && x <= b[1] && y >= b[2] && y <= b[3]);
            }
            const bool inGap = !InACell(x, y);
            if (inBlock && inGap) {
                ASSERT_EQ(Panel().Pixel(x, y), kLit) << x << ", " << y;
            } else if (inGap) {
                ASSERT_EQ(Panel().Pixel(x, y), original.Pixel(x, y)) << x << ", " << y;
            } else {
                ASSERT_EQ(Panel().Pixel(x, y), kUnlit) << x << ", " << y;
            }
        }
    }
}

// Only what changed is drawn: the same rows again ask for no repaint, and cells that the test
// glyph covered are drawn again however their codes stand.
TEST_F(PanelRendererTest, UnchangedRowsAreNotDrawnAgainButCoveredCellsAre) {
    DisplayOn();
    SetRows(RowOf("AB              "), RowOf("               Z"));
    renderer.Render();
    const platform::DibImage drawn = Panel();
    renderer.Render();
    EXPECT_EQ(window.invalidations, 1);
    EXPECT_EQ(Panel(), drawn);

    renderer.DrawTestGlyph();
    ASSERT_NE(Panel(), drawn);
    renderer.Render();
    EXPECT_EQ(window.invalidations, 3);
    ExpectCell(0, 0, 0x41);
    ExpectCell(0, 1, 0x42);

    SetRows(RowOf("AC              "), RowOf("               Z"));
    renderer.Render();
    EXPECT_EQ(window.invalidations, 4);
    ExpectCell(0, 1, 0x43);
    ExpectCell(1, 15, 0x5A);
}

TEST_F(PanelRendererTest, TestPatternShowsItsTwoRowsWhileTheDisplayIsOn) {
    DisplayOn();
    renderer.ShowTestPattern();
    const std::string_view top = "VELDRASK DISPLAY";
    for (int column = 0; column < kColumns; ++column) {
        EXPECT_EQ(controller.VisibleRow(0)[static_cast<std::size_t>(column)], top[static_cast<std::size_t>(column)]);
        ExpectCell(0, column, static_cast<std::uint8_t>(top[static_cast<std::size_t>(column)]));
        ExpectCell(1, column, static_cast<std::uint8_t>(0x30 + column));
    }
    EXPECT_EQ(controller.DdramLine(0)[0], 0x20); // the display RAM is left alone
    EXPECT_EQ(window.invalidations, 1);
}

TEST_F(PanelRendererTest, TestPatternIsBlankWhileTheDisplayIsOff) {
    renderer.ShowTestPattern();
    EXPECT_EQ(Panel(), original);
    EXPECT_EQ(controller.VisibleRow(1)[15], 0x3F);
}

TEST_F(PanelRendererTest, TestGlyphInTheGapsSurvivesManyRendersWithTheDisplayOn) {
    // The renderer restores nothing outside the cells.
    renderer.DrawTestGlyph();
    DisplayOn();
    for (int i = 0; i < 10; ++i) {
        renderer.Render();
    }
    ExpectFilled(50, 54, 90, 91, kLit);
    ExpectFilled(55, 59, 50, 55, kLit);   // the gap between cells 0 and 1
    ExpectFilled(60, 69, 50, 55, kUnlit); // inside cell 1: redrawn as a blank cell
}

} // namespace
