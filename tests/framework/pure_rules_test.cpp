// The framework's rules that need no window: dialog-unit arithmetic, item matching and
// sorting, application names.
#include "platform/framework/dialog.h"
#include "platform/framework/dialog_units.h"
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
