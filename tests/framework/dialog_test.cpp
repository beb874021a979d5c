// The dialog framework on real Qt widgets (offscreen): layout, focus, data exchange, timers,
// message box, keys and the system menu.
#include "platform/qt/dialog_window.h"
#include "tests/framework/test_application.h"
#include "tests/framework/test_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;
using platform::qt::WindowOf;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { Application(); }

    template <class Widget> Widget& Get(int id) {
        auto* const widget = qobject_cast<Widget*>(ControlOf(m_dialog, id));
        EXPECT_NE(widget, nullptr) << "control " << id;
        return *widget;
    }

    void SendKey(QObject* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
    }

    platform::ResourceTable m_noResources{{}};
    TestDialog m_dialog{m_noResources};
};

TEST_F(DialogTest, ControlsSitAtTheirDialogUnitsInTheFontsBaseUnits) {
    RunModal(m_dialog, [this] {
        const auto units = platform::FontBaseUnits(u"MS Shell Dlg", 8);
        ::testing::Test::RecordProperty("baseUnits", std::to_string(units.x) + "x" + std::to_string(units.y));
        ASSERT_GT(units.x, 0);
        const QDialog& window = *WindowOf(m_dialog);
        const auto client = platform::DluRectToPixels(0, 0, 375, 208, units);
        EXPECT_EQ(window.size(), QSize(client.width, client.height));
        for (const auto& control : kTestControls) {
            if (control.id < 0) {
                continue;
            }
            const auto rect = platform::DluRectToPixels(control.x, control.y, control.width, control.height, units);
            const QRect actual = ControlOf(m_dialog, control.id)->geometry();
            EXPECT_EQ(actual.topLeft(), QPoint(rect.x, rect.y)) << control.id;
            EXPECT_EQ(actual.width(), rect.width) << control.id;
            if (control.controlClass != ControlClass::ComboBox) { // its height is the edit field's
                EXPECT_EQ(actual.height(), rect.height) << control.id;
            }
        }
    });
}

TEST_F(DialogTest, ResizableWithoutMinimiseOrMaximiseAndControlsStayPut) {
    RunModal(m_dialog, [this] {
        QDialog& window = *WindowOf(m_dialog);
        EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_NE(window.minimumSize(), window.maximumSize());
        const QRect before = Get<QPushButton>(10).geometry();
        window.resize(window.width() + 120, window.height() + 80);
        EXPECT_EQ(Get<QPushButton>(10).geometry(), before);
    });
}

TEST_F(DialogTest, TemplateOrderIsTabOrderAndFocusStartsAtFirstVisibleTabStop) {
    RunModal(m_dialog, [this] {
        const QDialog& window = *WindowOf(m_dialog);
        std::vector<int> order;
        QWidget* widget = ControlOf(m_dialog, 1);
        for (int guard = 0; guard < 50 && order.size() < 6; ++guard, widget = widget->nextInFocusChain()) {
            bool isId = false;
            const int id = widget->objectName().toInt(&isId);
            if (isId && widget->parentWidget() == &window && widget->focusPolicy() != Qt::NoFocus) {
                order.push_back(id);
            }
        }
        EXPECT_EQ(order, (std::vector<int>{1, 2, 10, 20, 11, 30}));
        EXPECT_EQ(window.focusWidget(), ControlOf(m_dialog, 10)); // 1 and 2 are hidden
    });
}

TEST_F(DialogTest, HiddenControlsStayHiddenAndTextsShowOneAmpersand) {
    RunModal(m_dialog, [this] {
        for (const auto& control : kTestControls) {
            if (control.id >= 0) {
                EXPECT_EQ(ControlOf(m_dialog, control.id)->isVisible(), control.IsVisible()) << control.id;
            }
        }
        EXPECT_TRUE(WindowOf(m_dialog)->isVisible());
        EXPECT_EQ(WindowOf(m_dialog)->windowTitle(), "Framework test");
        // Qt reads "&&" as one shown ampersand, as Windows does; statics are plain text.
        EXPECT_EQ(Get<QPushButton>(11).text(), "Connect && Begin");
        const auto labels = WindowOf(m_dialog)->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), "Pick & go");
    });
}

TEST_F(DialogTest, InitialisationDataFillsTheSortedComboBox) {
    RunModal(m_dialog, [this] {
        const auto& combo = Get<QComboBox>(20);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i) {
            items << combo.itemText(i);
        }
        EXPECT_EQ(items, (QStringList{"\\\\.\\Com10", "Com1", "Com2", "Com3"}));
        EXPECT_TRUE(combo.isEditable());
    });
}

TEST_F(DialogTest, ComboExchangeSelectsByPrefixIgnoringCaseOrKeepsTheText) {
    RunModal(m_dialog, [this] {
        auto& combo = Get<QComboBox>(20);
        struct Case {
            std::u16string member;
            int index;
            QString text;
        };
        const Case cases[] = {
            {u"com3", 3, "Com3"},
            {u"COM", 1, "Com1"},
            {u"/dev/ttyUSB0", -1, "/dev/ttyUSB0"},
            {u"Com12", -1, "Com12"},
        };
        for (const auto& c : cases) {
            combo.setCurrentIndex(0);
            m_dialog.m_text = c.member;
            m_dialog.UpdateData(false);
            EXPECT_EQ(combo.currentText(), c.text);
            if (c.index >= 0) {
                EXPECT_EQ(combo.currentIndex(), c.index);
            }
            m_dialog.UpdateData(true);
            EXPECT_EQ(m_dialog.m_text, c.text.toStdU16String());
        }
        EXPECT_EQ(combo.count(), 4); // nothing typed is ever added to the list
    });
}

// Exchanging the same member again leaves the box alone only while nobody has changed it since:
// whatever changed it in between (typing, choosing, the list itself), the member is shown again.
TEST_F(DialogTest, ARepeatedComboExchangeUndoesEveryChangeMadeSince) {
    RunModal(m_dialog, [this] {
        auto& combo = Get<QComboBox>(20);
        m_dialog.m_text = u"com3";
        const std::function<void()> changes[] = {
            [&combo] { combo.lineEdit()->setText("typed"); },
            [&combo] { combo.setCurrentIndex(0); },
            [&combo] { combo.setItemText(combo.currentIndex(), "Com7"); },
            [&combo] { combo.removeItem(combo.currentIndex()); },
        };
        for (const auto& change : changes) {
            m_dialog.UpdateData(false);
            EXPECT_EQ(combo.currentText().toLower(), "com3");
            change();
            EXPECT_NE(combo.currentText().toLower(), "com3") << "the change shows";
            m_dialog.UpdateData(false);
            EXPECT_EQ(combo.currentText().toLower(), "com3") << "and the exchange undoes it";
        }
    });
}

TEST_F(DialogTest, ExchangeFromControlsReadsTypedTextAndEmptiesTheItemlessList) {
    RunModal(m_dialog, [this] {
        auto& combo = Get<QComboBox>(20);
        combo.lineEdit()->setText("typed by hand");
        m_dialog.UpdateData(true);
        EXPECT_EQ(m_dialog.m_text, u"typed by hand");
        EXPECT_EQ(m_dialog.m_list, u"");
        combo.lineEdit()->clear();
        m_dialog.UpdateData(true);
        EXPECT_EQ(m_dialog.m_text, u"");
        m_dialog.m_list = u"log line\r\n";
        m_dialog.UpdateData(false); // an item-less list selects nothing and changes nothing
        EXPECT_EQ(Get<QListWidget>(30).count(), 0);
        EXPECT_TRUE(Get<QListWidget>(30).selectedItems().isEmpty());
        m_dialog.UpdateData(true);
        EXPECT_EQ(m_dialog.m_list, u"");
    });
}

TEST_F(DialogTest, PictureControlAttachesOnceAndPaintsTheVeryImage) {
    EXPECT_FALSE(m_dialog.m_picture.IsAttached());
    platform::DibImage image = platform::DibImage::Create(40, 30);
    RunModal(m_dialog, [this, &image] {
        ASSERT_TRUE(m_dialog.m_picture.IsAttached());
        EXPECT_EQ(m_dialog.m_picture.ControlId(), 300);
        image.SetPixel(5, 5, {200, 10, 30});
        ASSERT_TRUE(m_dialog.m_picture.SetBitmap(image));
        QWidget* const control = ControlOf(m_dialog, 300);
        EXPECT_EQ(control->size(), QSize(40, 30));
        EXPECT_EQ(control->grab().toImage().pixelColor(5, 5), QColor(200, 10, 30));
        // Drawing into the image after handing it over shows at the next paint: no copy was taken.
        image.SetPixel(5, 5, {1, 2, 250});
        image.SetPixel(39, 29, {9, 8, 7});
        m_dialog.InvalidateWindow();
        const QImage shown = control->grab().toImage();
        EXPECT_EQ(shown.pixelColor(5, 5), QColor(1, 2, 250));
        EXPECT_EQ(shown.pixelColor(39, 29), QColor(9, 8, 7));
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 0));
    });
    EXPECT_FALSE(m_dialog.m_picture.IsAttached()); // the window is gone
}

TEST_F(DialogTest, SettingARunningTimerReplacesItAndKillingAStoppedOneDoesNothing) {
    RunModal(m_dialog, [this] {
        m_dialog.KillTimer(77); // never started
        m_dialog.SetTimer(7, 5);
        EXPECT_TRUE(PumpUntil([this] { return m_dialog.Ticks(7) > 2; }));
        m_dialog.SetTimer(7, 10000); // the same timer, its period counted anew
        const int before = m_dialog.Ticks(7);
        Pump(80);
        EXPECT_EQ(m_dialog.Ticks(7), before);
        m_dialog.SetTimer(8, 5);
        m_dialog.KillTimer(8);
        m_dialog.KillTimer(8);
        Pump(40);
        EXPECT_EQ(m_dialog.Ticks(8), 0);
        m_dialog.SetTimer(9, 5);
    });
    const int afterEnd = m_dialog.Ticks(9);
    Pump(40);
    EXPECT_EQ(m_dialog.Ticks(9), afterEnd); // a window's timers end with it
    m_dialog.SetTimer(9, 5);                // no window, no timer
    Pump(30);
    EXPECT_EQ(m_dialog.Ticks(9), afterEnd);
}

TEST_F(DialogTest, MessageBoxIsOwnedWarningWithOkAndAppNameWhileTimersTick) {
    struct Seen {
        bool found = false;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QWidget* parent = nullptr;
        int ticksWhileOpen = 0;
    } seen;
    RunModal(m_dialog, [this, &seen] {
        m_dialog.SetTimer(7, 5);
        const int ticksBefore = m_dialog.Ticks(7);
        // The box is looked at once the timer has ticked a few times behind it, or after 5 s (a
        // loaded machine runs timers late); then the count below tells whether it ticked.
        QTimer look;
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&look, &QTimer::timeout, [this, &seen, &look, &waited, ticksBefore] {
            if (m_dialog.Ticks(7) - ticksBefore <= 3 && waited.elapsed() < 5000) {
                return;
            }
            look.stop();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* const box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) {
                    continue;
                }
                seen = {true,
                        box->windowTitle(),
                        box->text(),
                        box->icon(),
                        box->standardButtons(),
                        box->parentWidget(),
                        m_dialog.Ticks(7) - ticksBefore};
                box->button(QMessageBox::Ok)->click();
            }
        });
        look.start(20);
        m_dialog.ShowMessage(u"Error:  Setting comm timeouts");
    });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, QString::fromUtf16(kAppName));
    EXPECT_EQ(seen.text, "Error:  Setting comm timeouts");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_NE(seen.parent, nullptr);
    EXPECT_GT(seen.ticksWhileOpen, 3);
}

TEST_F(DialogTest, EnterInTheComboBoxGoesToTheHiddenDefaultButtonAndEndsWithOk) {
    const int result = RunModal(m_dialog, [this] {
        auto& combo = Get<QComboBox>(20);
        combo.lineEdit()->setText("Com9");
        combo.lineEdit()->setFocus();
        SendKey(combo.lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(result, platform::kIdOk);
    EXPECT_EQ(m_dialog.m_text, u"Com9"); // OnOK read the controls first
    EXPECT_EQ(m_dialog.m_saves, 1);
}

TEST_F(DialogTest, KeypadEnterOutsideAPushButtonAlsoEndsWithOk) {
    const int result = RunModal(m_dialog, [this] {
        Get<QComboBox>(20).lineEdit()->setFocus();
        SendKey(WindowOf(m_dialog), Qt::Key_Enter, Qt::KeypadModifier);
    });
    EXPECT_EQ(result, platform::kIdOk);
    EXPECT_EQ(m_dialog.m_goClicks, 0);
}

TEST_F(DialogTest, EnterOnAFocusedPushButtonClicksItAndTheDialogStays) {
    bool stillOpen = false;
    const int result = RunModal(m_dialog, [this, &stillOpen] {
        auto& go = Get<QPushButton>(10);
        go.setFocus();
        SendKey(&go, Qt::Key_Return);
        stillOpen = m_dialog.HasWindow();
    });
    EXPECT_EQ(m_dialog.m_goClicks, 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, platform::kIdCancel);
    EXPECT_EQ(m_dialog.m_saves, 0);
}

TEST_F(DialogTest, EscapeAndTheCloseBoxCancel) {
    EXPECT_EQ(RunModal(m_dialog, [this] { SendKey(Get<QComboBox>(20).lineEdit(), Qt::Key_Escape); }),
              platform::kIdCancel);
    EXPECT_TRUE(m_dialog.m_sysCommands.empty());
    EXPECT_EQ(RunModal(m_dialog, [this] { WindowOf(m_dialog)->close(); }), platform::kIdCancel);
    EXPECT_EQ(m_dialog.m_sysCommands, std::vector<unsigned>{platform::kScClose});
    EXPECT_EQ(m_dialog.m_saves, 0);
}

// Opens the system menu with trigger, then picks the item with the given text.
struct MenuPick {
    QStringList items;
    bool shown = false;
};

MenuPick PickFromSystemMenu(const std::function<void()>& trigger, const QString& choice) {
    MenuPick pick;
    QTimer::singleShot(50, [&pick, choice] {
        auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        pick.shown = true;
        for (QAction* action : menu->actions()) {
            pick.items << (action->isSeparator() ? QString("-") : action->text());
            if (action->text() == choice) {
                menu->setActiveAction(action);
            }
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &press);
    });
    trigger();
    return pick;
}

TEST_F(DialogTest, RightClickOnTheBackgroundOpensTheSystemMenuWithAppendedItems) {
    MenuPick pick;
    RunModal(m_dialog, [this, &pick] {
        QDialog* const window = WindowOf(m_dialog);
        pick = PickFromSystemMenu(
            [window] {
                QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), window->mapToGlobal(QPoint(2, 2)));
                QApplication::sendEvent(window, &event);
            },
            "&About...");
    });
    EXPECT_TRUE(pick.shown);
    EXPECT_EQ(pick.items, (QStringList{"&Close", "-", "&About..."}));
    EXPECT_EQ(m_dialog.m_sysCommands, std::vector<unsigned>{16});
}

TEST_F(DialogTest, AltSpaceOpensTheSystemMenuAndCloseEndsTheDialog) {
    MenuPick pick;
    const int result = RunModal(m_dialog, [this, &pick] {
        QDialog* const window = WindowOf(m_dialog);
        pick = PickFromSystemMenu([this, window] { SendKey(window, Qt::Key_Space, Qt::AltModifier); }, "&Close");
    });
    EXPECT_TRUE(pick.shown);
    EXPECT_EQ(m_dialog.m_sysCommands, std::vector<unsigned>{platform::kScClose});
    EXPECT_EQ(result, platform::kIdCancel);
}

TEST_F(DialogTest, EndDialogDuringInitialisationEndsAtOnceAndAWindowCanBeMadeAgain) {
    class EndsEarly : public TestDialog {
    public:
        using TestDialog::TestDialog;
        bool OnInitDialog() override {
            TestDialog::OnInitDialog();
            EndDialog(42);
            return true;
        }
    } dialog{m_noResources};
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_FALSE(dialog.HasWindow());
    EXPECT_EQ(dialog.DoModal(), 42);
}

} // namespace
