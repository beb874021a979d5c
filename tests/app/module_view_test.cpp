// The window menu's views on the offscreen window: its checkable items, switching through the real
// popup, and starting in a chosen view.
#include "app/command_line.h"
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/framework/test_application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <string>

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;
using platform::qt::WindowOf;

class ModuleViewTest : public ::testing::Test {
protected:
    const platform::CSystemMenu::Item* Item(std::u16string_view text) {
        const auto& items = m_dialog.GetSystemMenu()->Items();
        const auto found =
            std::find_if(items.begin(), items.end(), [text](const auto& item) { return item.text == text; });
        return found == items.end() ? nullptr : &*found;
    }
    bool Checked(std::u16string_view text) {
        const auto* const item = Item(text);
        return item != nullptr && item->checkable && item->checked;
    }
    const platform::DibImage* ShownPicture() {
        return dynamic_cast<platform::qt::PictureControl*>(ControlOf(m_dialog, IDC_PANEL))->Image();
    }
    // Opens the window menu with Alt+Space and picks the item with that text as a user would.
    QStringList PickFromPopup(const QString& text) {
        QStringList checked;
        QTimer::singleShot(50, [&checked, text] {
            auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->isChecked()) {
                    checked << action->text();
                }
                if (action->text() == text) {
                    menu->setActiveAction(action);
                }
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
            menu->close(); // a greyed item takes no Enter: the menu goes all the same
        });
        QKeyEvent altSpace(QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier);
        QApplication::sendEvent(WindowOf(m_dialog), &altSpace);
        return checked;
    }

    const bool m_applicationReady = (Application(), true);
    CTessaryDlg m_dialog;
};

TEST_F(ModuleViewTest, MenuOffersTheViewsSizesAndBacklightsWithTheClassicViewChecked) {
    RunModal(m_dialog, [this] {
        EXPECT_TRUE(Checked(u"Classic view"));
        for (const ModuleSize& size : kModuleGlassSizes) {
            const auto* const item = Item(u"Module view " + std::u16string(size.name.begin(), size.name.end()));
            ASSERT_NE(item, nullptr) << size.name;
            EXPECT_TRUE(item->checkable && !item->checked) << size.name;
            EXPECT_EQ(item->id % 16, 0u);
            EXPECT_TRUE(item->id >= 0x0200 && item->id <= 0x02F0);
        }
        EXPECT_TRUE(Checked(u"Yellow-green backlight"));
        EXPECT_FALSE(Checked(u"Blue backlight"));
        EXPECT_EQ(ShownPicture(), &m_dialog.Renderer().PanelImage());
    });
}

TEST_F(ModuleViewTest, PopupSwitchesToAModuleAndBackAndTheWindowFitsThePanel) {
    RunModal(m_dialog, [this] {
        const QSize classicSize = WindowOf(m_dialog)->size();
        EXPECT_EQ(PickFromPopup("Module view 40x2"),
                  (QStringList{"Classic view", "Yellow-green backlight", "Zoom 1x"}));
        EXPECT_TRUE(m_dialog.ModuleView().IsModuleShown());
        EXPECT_EQ(ShownPicture(), &m_dialog.ModuleView().Renderer().PanelImage());
        const QWidget& picture = *ControlOf(m_dialog, IDC_PANEL);
        EXPECT_EQ(picture.width(), ModuleGeometry::PanelWidth(40));
        EXPECT_EQ(WindowOf(m_dialog)->width(), picture.x() + picture.width() + picture.x());
        EXPECT_GT(WindowOf(m_dialog)->width(), classicSize.width());

        EXPECT_EQ(PickFromPopup("Module view 8x2"),
                  (QStringList{"Module view 40x2", "Yellow-green backlight", "Zoom 1x"}));
        EXPECT_EQ(picture.width(), ModuleGeometry::PanelWidth(8));
        EXPECT_EQ(WindowOf(m_dialog)->size(), classicSize) << "never smaller than the template";

        PickFromPopup("Classic view");
        EXPECT_FALSE(m_dialog.ModuleView().IsModuleShown());
        EXPECT_EQ(ShownPicture(), &m_dialog.Renderer().PanelImage());
        EXPECT_TRUE(Checked(u"Classic view"));
        EXPECT_FALSE(Checked(u"Module view 8x2"));
    });
}

// The classic panel keeps its own colours, so its backlight items are greyed and picking one does
// nothing; the backlight chosen before the window runs (--theme) applies when a module shows.
TEST_F(ModuleViewTest, BacklightsAreGreyedInTheClassicViewAndTheChosenOneAppliesWhenAModuleShows) {
    m_dialog.ChooseModuleTheme(*FindModuleTheme("blue"));
    RunModal(m_dialog, [this] {
        PickFromPopup("Yellow-green backlight");
        EXPECT_FALSE(m_dialog.ModuleView().IsModuleShown());
        EXPECT_FALSE(Item(u"Yellow-green backlight")->enabled);
        EXPECT_FALSE(Item(u"Blue backlight")->enabled);
        EXPECT_TRUE(Checked(u"Blue backlight"));
        EXPECT_FALSE(Checked(u"Yellow-green backlight"));
        PickFromPopup("Module view 16x2");
        EXPECT_TRUE(Item(u"Yellow-green backlight")->enabled);
        const ModuleTheme& blue = *FindModuleTheme("blue");
        EXPECT_EQ(m_dialog.ModuleView().Renderer().PanelImage().Pixel(57, 70), blue.window);
        EXPECT_EQ(m_dialog.ModuleView().Renderer().PanelImage().Pixel(30, 50), blue.faintDot) << "display off: faint";
    });
}

TEST_F(ModuleViewTest, ChosenStartViewShowsFromTheFirstPaint) {
    m_dialog.ChooseStartView(*FindModuleSize("20x4"), *FindModuleTheme("blue"));
    RunModal(m_dialog, [this] {
        EXPECT_EQ(ShownPicture(), &m_dialog.ModuleView().Renderer().PanelImage());
        EXPECT_EQ(ControlOf(m_dialog, IDC_PANEL)->height(), ModuleGeometry::PanelHeight(4));
        EXPECT_TRUE(Checked(u"Module view 20x4"));
        EXPECT_TRUE(Checked(u"Blue backlight"));
        EXPECT_FALSE(Checked(u"Classic view"));
    });
}

// The command line accepts exactly the names the view can look up.
TEST(ModuleViewNamesTest, CommandLineNamesAreTheViewsSizesAndThemes) {
    ASSERT_EQ(std::size(kModuleSizes), kModuleGlassSizes.size());
    for (std::size_t i = 0; i < kModuleGlassSizes.size(); ++i) {
        EXPECT_EQ(kModuleSizes[i], kModuleGlassSizes[i].name);
        EXPECT_EQ(FindModuleSize(kModuleSizes[i]), &kModuleGlassSizes[i]);
    }
    ASSERT_EQ(std::size(kThemeNames), kModuleThemes.size());
    for (std::size_t i = 0; i < kModuleThemes.size(); ++i) {
        EXPECT_EQ(FindModuleTheme(kThemeNames[i]), &kModuleThemes[i]);
    }
}

} // namespace
