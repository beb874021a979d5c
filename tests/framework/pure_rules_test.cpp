// The framework's rules that need no window: dialog-unit arithmetic, item matching and
// sorting, application names.
#include "platform/framework/desktop.h"
#include "platform/framework/dialog.h"
#include "platform/framework/dialog_units.h"
#include "platform/framework/table_window.h"
#include "platform/framework/win_app.h"

#include <gtest/gtest.h>

namespace {

using platform::MulDiv;

TEST(DialogUnits, MulDivRoundsHalfAwayFromZeroLikeWindows) {
    struct Case {
        int number, numerator, denominator, expected;
    };
    const Case cases[] = {
        {106, 6, 4, 159},       {1, 6, 4, 2},    {3, 7, 4, 5},  {-3, 7, 4, -5}, {3, -7, 4, -5},
        {3, 7, -4, -5},         {15, 13, 8, 24}, {0, 13, 8, 0}, {5, 3, 0, -1},  {2000000000, 3, 4, 1500000000},
        {2000000000, 3, 2, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << "*" << c.numerator << "/" << c.denominator;
    }
}

TEST(DialogUnits, BaseUnitsAverageTheAlphabetAndKeepTheHeight) {
    // MS Sans Serif 8 on Windows: 52 letters 312 px wide, 13 px high -> 6 x 13.
    EXPECT_EQ(platform::BaseUnitsFromFontMetrics(312, 13).x, 6);
    EXPECT_EQ(platform::BaseUnitsFromFontMetrics(312, 13).y, 13);
    // 7.01 px average rounds to 7; 6.5 rounds up to 7; 6.46 down to 6.
    EXPECT_EQ(platform::BaseUnitsFromFontMetrics(365, 14).x, 7);
    EXPECT_EQ(platform::BaseUnitsFromFontMetrics(338, 14).x, 7);
    EXPECT_EQ(platform::BaseUnitsFromFontMetrics(336, 14).x, 6);
}

TEST(DialogUnits, RectangleUsesQuarterWidthsAndEighthHeights) {
    const platform::DialogBaseUnits units{6, 13};
    EXPECT_EQ(platform::DluRectToPixels(106, 16, 58, 21, units), (platform::PixelRect{159, 26, 87, 34}));
}

TEST(ItemMatching, FirstItemBeginningWithTextCaseIgnored) {
    const std::vector<std::u16string> items{u"\\\\.\\Com10", u"Com1", u"Com2", u"Com3", u"Déjà"};
    EXPECT_EQ(platform::FindStringPrefix(items, u"com3"), 3);
    EXPECT_EQ(platform::FindStringPrefix(items, u"COM"), 1);
    EXPECT_EQ(platform::FindStringPrefix(items, u"Com1"), 1); // not "\\.\Com10": it must begin with the text
    EXPECT_EQ(platform::FindStringPrefix(items, u"dÉJÀ"), 4);
    EXPECT_EQ(platform::FindStringPrefix(items, u"Com12"), -1);
    EXPECT_EQ(platform::FindStringPrefix(items, u""), 0);
    EXPECT_EQ(platform::FindStringPrefix({}, u"Com1"), -1);
}

TEST(ItemMatching, SortedInsertionIgnoresCaseAndKeepsArrivalOrderOfEquals) {
    std::vector<std::u16string> items;
    for (const auto* text : {u"Com2", u"com1", u"\\\\.\\Com10", u"COM1", u"Com10"}) {
        const auto at = platform::SortedInsertPosition(items, text);
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), text);
    }
    const std::vector<std::u16string> expected{u"\\\\.\\Com10", u"com1", u"COM1", u"Com10", u"Com2"};
    EXPECT_EQ(items, expected);
}

TEST(ApplicationName, FileNameWithoutFolderAndLastExtension) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"/usr/local/bin/tessary", u"tessary"},
        {"./build/app/tessary", u"tessary"},
        {"tessary", u"tessary"},
        {"/tmp/Copy of Tessary.exe", u"Copy of Tessary"},
        {"/opt/x/tessary.v2.bin", u"tessary.v2"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(platform::ApplicationNameFromPath(path), name) << path;
    }
}

TEST(ApplicationName, RestartSwitchCarriesTheId) {
    EXPECT_EQ(platform::RestartSwitch(u"{abc}"), u"/RestartByRestartManager:{abc}");
}

} // namespace

namespace {

TEST(SystemMenu, EnableItemGreysOnlyTheItemWithThatIdAndFindsNoSeparator) {
    platform::CSystemMenu menu;
    menu.AppendSeparator();
    menu.AppendString(0x0110, u"Start Recording...");
    menu.AppendString(0x0120, u"Stop Recording");
    EXPECT_TRUE(menu.EnableItem(0x0120, false));
    EXPECT_FALSE(menu.EnableItem(0x0130, false)) << "no such item";
    EXPECT_FALSE(menu.EnableItem(0, false)) << "a separator is no item";
    EXPECT_TRUE(menu.Find(0x0110)->enabled);
    EXPECT_FALSE(menu.Find(0x0120)->enabled);
    EXPECT_EQ(menu.Find(0), nullptr);
    EXPECT_TRUE(menu.EnableItem(0x0120, true));
    EXPECT_TRUE(menu.Find(0x0120)->enabled);
}

// A screen of 1920x1040 at (0,0); the log window is 660x460 with its frame.
struct PlaceCase {
    const char* what;
    platform::PixelRect owner;
    platform::PixelRect expected;
};

class PlaceBesideTable : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceBesideTable, RightThenLeftThenInsideTheScreen) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(platform::PlaceBeside(c.owner, 660, 460, {0, 0, 1920, 1040}), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceBesideTable,
    ::testing::Values(PlaceCase{"room on the right", {100, 50, 600, 400}, {708, 50, 660, 460}},
                      PlaceCase{"right edge exactly", {0, 0, 1252, 400}, {1260, 0, 660, 460}},
                      PlaceCase{"no room right, room left", {1300, 100, 600, 400}, {632, 100, 660, 460}},
                      PlaceCase{"low owner: kept on the screen", {100, 900, 600, 400}, {708, 580, 660, 460}},
                      PlaceCase{"owner above the screen's top", {100, -50, 600, 400}, {708, 0, 660, 460}},
                      PlaceCase{"room on neither side, more on the right", {400, 0, 1000, 400}, {1260, 0, 660, 460}},
                      PlaceCase{"room on neither side, more on the left", {600, 0, 1300, 400}, {0, 0, 660, 460}}));

TEST(SaveNames, TheFiltersFirstExtensionIsAddedOnlyToANameWithoutOne) {
    EXPECT_EQ(platform::FilterExtension(u"PNG pictures (*.png)"), u"png");
    EXPECT_EQ(platform::FilterExtension(u"Recordings (*.bin);;All files (*)"), u"bin");
    EXPECT_EQ(platform::FilterExtension(u"CSV files (*.csv *.txt)"), u"csv");
    EXPECT_EQ(platform::FilterExtension(u"All files (*)"), u"");
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {
        {"/home/u/panel", "/home/u/panel.png"},
        {"/home/u/panel.png", "/home/u/panel.png"},
        {"/home/u/panel.PNG", "/home/u/panel.PNG"},
        {"/home/u/board.v2", "/home/u/board.v2"},   // a dot in the name is an extension already
        {"/home/u.d/panel", "/home/u.d/panel.png"}, // a dot in a folder is not
        {"/home/u/.panel", "/home/u/.panel.png"},   // a leading dot hides the file, no extension
        {"panel", "panel.png"},
        {"/home/u/", "/home/u/"}, // no file name: left to the caller
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::WithDefaultExtension(c.typed, u"png"), c.saved) << c.typed;
    }
    EXPECT_EQ(platform::WithDefaultExtension("/home/u/capture", u""), "/home/u/capture");
}

TEST(SaveNames, TheFolderOfAChosenFileIsWhereTheNextDialogStarts) {
    EXPECT_EQ(platform::FolderOfFile("/home/u/pictures/panel.png"), "/home/u/pictures");
    EXPECT_EQ(platform::FolderOfFile("/panel.png"), "/");
    EXPECT_EQ(platform::FolderOfFile("panel.png"), "");
#ifdef _WIN32
    EXPECT_EQ(platform::FolderOfFile("C:\\Users\\u\\panel.png"), "C:\\Users\\u");
    EXPECT_EQ(platform::FolderOfFile("C:\\panel.png"), "C:\\");
#endif
}

} // namespace
