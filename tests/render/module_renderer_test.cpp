// The module view's glass: the drawn cells against dot patterns written out here, the pictures of
// every size in both themes, and the blink's timing.
#include "render/module_panel.h"
#include "render/module_renderer.h"
#include "render_test_support.h"
#include "res/resources.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Parameter cases print as their names.
inline void PrintTo(const ModuleSize& size, std::ostream* out) {
    *out << size.name;
}

namespace {

using platform::DibImage;
using platform::Rgb;
using Dots = std::array<std::string_view, 8>;

constexpr Dots kBlank{"00000", "00000", "00000", "00000", "00000", "00000", "00000", "00000"};
constexpr Dots kCapitalA{"01110", "10001", "10001", "10001", "11111", "10001", "10001", "00000"};
constexpr Dots kFull{"11111", "11111", "11111", "11111", "11111", "11111", "11111", "11111"};
constexpr Dots kUnderline{"00000", "00000", "00000", "00000", "00000", "00000", "00000", "11111"};
constexpr Dots kCapitalAUnderlined{"01110", "10001", "10001", "10001", "11111", "10001", "10001", "11111"};
// A custom character: a bell, with a dot in every column somewhere.
constexpr Dots kBell{"00100", "01110", "01110", "01110", "11111", "00000", "00100", "00000"};

class ModuleRendererTest : public testing::Test {
protected:
    void SetUp() override { renderer.LoadImages(*FindModuleSize("16x2"), kDefaultModuleTheme); }

    void Run(std::initializer_list<BusTransfer> transfers) {
        for (const BusTransfer& transfer : transfers) {
            model.Execute(transfer);
        }
    }
    void Text(std::string_view text) {
        for (const char c : text) {
            model.Execute({true, false, static_cast<std::uint8_t>(c)});
        }
    }
    void DefineBell(std::uint8_t code) {
        model.Execute({false, false, static_cast<std::uint8_t>(0x40 | (code & 7U) << 3U)});
        for (const std::string_view row : kBell) {
            model.Execute({true, false, static_cast<std::uint8_t>(0xE0 | std::stoi(std::string(row), nullptr, 2))});
        }
    }

    // Every pixel of the cell: a 5 x 5 block per dot, lit or faint in the theme's colours.
    void ExpectCell(int row, int column, const Dots& dots, const ModuleTheme& theme = kDefaultModuleTheme) const {
        const platform::Rect cell = CModuleRenderer::CellRect(row, column);
        int wrong = 0;
        for (int y = 0; y < cell.height; ++y) {
            for (int x = 0; x < cell.width; ++x) {
                const bool lit = dots[static_cast<std::size_t>(y / 5)][static_cast<std::size_t>(x / 5)] == '1';
                wrong +=
                    renderer.PanelImage().Pixel(cell.x + x, cell.y + y) == (lit ? theme.dot : theme.faintDot) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "cell (" << row << ", " << column << ")";
    }

    CModuleController model;
    render_test::RecordingWindow window;
    CModuleRenderer renderer{model, window};
};

TEST_F(ModuleRendererTest, CustomCharacterDrawsItsCgramPatternAtBothOfItsCodes) {
    Run({{false, false, 0x38}, {false, false, 0x0C}});
    DefineBell(2);
    Run({{false, false, 0x80}});
    Text("\x02\x0A\x03");
    renderer.Render(false);
    ExpectCell(0, 0, kBell);
    ExpectCell(0, 1, kBell);  // 0x0A is 0x02 again
    ExpectCell(0, 2, kBlank); // an undefined pattern is blank but its faint dots show
    ExpectCell(1, 0, kBlank);
}

TEST_F(ModuleRendererTest, CursorIsTheEighthDotRowUnderTheCounter) {
    Run({{false, false, 0x38}, {false, false, 0x0E}, {false, false, 0x80}});
    Text("A");
    renderer.Render(false);
    ExpectCell(0, 0, kCapitalA);
    ExpectCell(0, 1, kUnderline);
    Run({{false, false, 0x10}}); // cursor back over the A
    renderer.Render(false);
    ExpectCell(0, 0, kCapitalAUnderlined);
    ExpectCell(0, 1, kBlank);
}

TEST_F(ModuleRendererTest, BlinkAlternatesTheWholeBlockWithTheCharacter) {
    Run({{false, false, 0x38}, {false, false, 0x0D}, {false, false, 0x80}});
    Text("A");
    Run({{false, false, 0x02}});
    renderer.Render(false);
    ExpectCell(0, 0, kCapitalA);
    renderer.Render(true);
    ExpectCell(0, 0, kFull);
    ExpectCell(0, 1, kBlank);
    Run({{false, false, 0x0F}}); // cursor and blink: the character half shows the cursor
    renderer.Render(false);
    ExpectCell(0, 0, kCapitalAUnderlined);
}

TEST_F(ModuleRendererTest, NothingIsLitWhileTheDisplayIsOff) {
    Run({{false, false, 0x38}, {false, false, 0x0F}});
    Text("AAAA");
    renderer.Render(true);
    ExpectCell(0, 0, kCapitalA);
    Run({{false, false, 0x08}});
    renderer.Render(true);
    for (int column = 0; column < 16; ++column) {
        ExpectCell(0, column, kBlank);
    }
}

TEST_F(ModuleRendererTest, OneLineModeLeavesTheSecondRowDark) {
    Run({{false, false, 0x38}, {false, false, 0x0C}, {false, false, 0xC0}});
    Text("A");
    renderer.Render(false);
    ExpectCell(1, 0, kCapitalA);
    Run({{false, false, 0x30}});
    renderer.Render(false);
    ExpectCell(1, 0, kBlank);
}

TEST_F(ModuleRendererTest, DisplayShiftMovesWhatEachCellShows) {
    Run({{false, false, 0x38}, {false, false, 0x0C}, {false, false, 0x81}});
    Text("A");
    renderer.Render(false);
    ExpectCell(0, 1, kCapitalA);
    Run({{false, false, 0x18}});
    renderer.Render(false);
    ExpectCell(0, 0, kCapitalA);
    ExpectCell(0, 1, kBlank);
}

TEST_F(ModuleRendererTest, OnlyChangedCellsAreDrawnAndOnlyThenIsTheWindowInvalidated) {
    Run({{false, false, 0x38}, {false, false, 0x0C}});
    EXPECT_TRUE(renderer.Render(false)); // the first render draws every cell
    const int invalidations = window.invalidations;
    EXPECT_FALSE(renderer.Render(false));
    EXPECT_EQ(window.invalidations, invalidations);
    Text("A");
    DibImage before = renderer.PanelImage();
    EXPECT_TRUE(renderer.Render(false));
    EXPECT_EQ(window.invalidations, invalidations + 1);
    ExpectCell(0, 0, kCapitalA);
    // Only cell (0, 0) changed: restoring it gives the picture from before.
    const platform::Rect cell = CModuleRenderer::CellRect(0, 0);
    int changedOutside = 0;
    for (int y = 0; y < before.Height(); ++y) {
        for (int x = 0; x < before.Width(); ++x) {
            const bool inside = x >= cell.x && x < cell.x + cell.width && y >= cell.y && y < cell.y + cell.height;
            changedOutside += !inside && before.Pixel(x, y) != renderer.PanelImage().Pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(changedOutside, 0);
}

TEST_F(ModuleRendererTest, BlueThemeDrawsWhiteDotsOnBlue) {
    const ModuleTheme& blue = *FindModuleTheme("blue");
    renderer.LoadImages(*FindModuleSize("16x2"), blue);
    Run({{false, false, 0x38}, {false, false, 0x0C}});
    Text("A");
    renderer.Render(false);
    ExpectCell(0, 0, kCapitalA, blue);
    EXPECT_EQ(renderer.PanelImage().Pixel(57, 70), blue.window) << "the gap between cells 0 and 1";
}

TEST(ModuleBlinkTest, PhaseTurnsEvery409Point6Milliseconds) {
    using std::chrono::microseconds;
    EXPECT_FALSE(CModuleRenderer::BlinkBlockPhase(microseconds(0)));
    EXPECT_FALSE(CModuleRenderer::BlinkBlockPhase(microseconds(409'599)));
    EXPECT_TRUE(CModuleRenderer::BlinkBlockPhase(microseconds(409'600)));
    EXPECT_TRUE(CModuleRenderer::BlinkBlockPhase(microseconds(819'199)));
    EXPECT_FALSE(CModuleRenderer::BlinkBlockPhase(microseconds(819'200)));
}

// Each size's picture in each theme: the classic margins, the theme's glass around the cells and
// the same bezel in every theme.
class ModulePanelPictureTest : public testing::TestWithParam<ModuleSize> {};

TEST_P(ModulePanelPictureTest, HasItsSizeGlassAndBezelInEveryTheme) {
    const ModuleSize& size = GetParam();
    const DibImage reference = LoadModulePanel(size, kDefaultModuleTheme);
    ASSERT_EQ(reference.Width(), ModuleGeometry::PanelWidth(size.columns));
    ASSERT_EQ(reference.Height(), ModuleGeometry::PanelHeight(size.rows));
    for (const ModuleTheme& theme : kModuleThemes) {
        const DibImage picture = LoadModulePanel(size, theme);
        ASSERT_EQ(picture.Width(), reference.Width());
        // Every pixel around and between the cells, inside the shadow, is the lit glass.
        int notGlass = 0;
        for (int y = ModuleGeometry::kFirstCellY - 2; y < ModuleGeometry::CellY(size.rows) - 6; ++y) {
            for (int x = ModuleGeometry::kFirstCellX - 2; x < ModuleGeometry::CellX(size.columns); ++x) {
                notGlass += picture.Pixel(x, y) == theme.window ? 0 : 1;
            }
        }
        EXPECT_EQ(notGlass, 0) << theme.name;
        EXPECT_EQ(picture.Pixel(0, 0), reference.Pixel(0, 0)) << theme.name;
        EXPECT_EQ(picture.Pixel(10, picture.Height() / 2), reference.Pixel(10, picture.Height() / 2)) << theme.name;
        EXPECT_EQ(picture.Pixel(ModuleGeometry::kWindowLeft, picture.Height() / 2),
                  ModuleGlassShade(theme, kModuleShadeLevels))
            << theme.name << ": the shadow at the bezel's edge";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ModulePanelPictureTest, testing::ValuesIn(kModuleGlassSizes),
                         [](const auto& tested) { return "size_" + std::string(tested.param.name); });

TEST(ModulePanelDecoderTest, RejectsCutAndOverlongData) {
    const auto bytes = TessaryResources().Find(platform::ResourceKind::Bitmap, ModulePanelBitmapId(kDefaultModuleSize));
    const auto same = [](Rgb colour) { return colour; };
    ASSERT_TRUE(DecodeRle8Bmp(bytes, same).has_value());
    EXPECT_FALSE(DecodeRle8Bmp(bytes.first(bytes.size() / 2), same).has_value()) << "no end mark";
    EXPECT_FALSE(DecodeRle8Bmp(bytes.first(60), same).has_value()) << "palette cut";
    std::vector<std::uint8_t> overlong(bytes.begin(), bytes.end());
    const std::size_t pixels = overlong[10] | static_cast<std::size_t>(overlong[11]) << 8U;
    // The first three runs of the bottom row become 255 pixels each: 765, wider than any 16x2 row.
    overlong[pixels] = 255;
    overlong[pixels + 2] = 255;
    overlong[pixels + 4] = 255;
    EXPECT_FALSE(DecodeRle8Bmp(overlong, same).has_value()) << "a row past the picture's width";
}

} // namespace
