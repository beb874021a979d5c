// The virtual capture device runs as its own process on a pseudo-terminal; the real main window
// opens it, connects and polls; the panel must end up with exactly the pixels of the expected rows.
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "res/resources.h"
#include "tests/framework/test_application.h"
#include "tests/support/device_process.h"
#include "tests/support/expected_panel.h"
#include "tests/support/four_bit_host.h"
#include "tests/support/port_link_folder.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;

// Closes every message box after it has stood for a while, noting its text and what the log held.
class BoxCloser {
public:
    BoxCloser(CTessaryDlg& dialog, int standMs) : m_dialog(dialog), m_standMs(standMs) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Scan(); });
        m_timer.start(5);
    }
    std::vector<QString> texts;
    std::vector<std::size_t> logSizeWhenShown;

private:
    void Scan() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() || box == m_closing) {
                continue;
            }
            texts.push_back(box->text());
            logSizeWhenShown.push_back(m_dialog.FrameLog().size());
            m_closing = box;
            QTimer::singleShot(m_standMs, box, [this, box] {
                box->button(QMessageBox::Ok)->click();
                m_closing = nullptr;
            });
        }
    }
    CTessaryDlg& m_dialog;
    const int m_standMs;
    QTimer m_timer;
    QMessageBox* m_closing = nullptr;
};

// Calls back at every paint of a widget.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget& widget, std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_onPaint();
        }
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

class EndToEndTest : public ::testing::Test {
protected:
    void Click(int id) { qobject_cast<QPushButton*>(ControlOf(m_dialog, id))->click(); }
    QComboBox& Combo() { return *qobject_cast<QComboBox*>(ControlOf(m_dialog, IDC_PORT_NAME)); }
    void Connect(const CScriptedDevice& device) { Connect(device.Path()); }
    void Connect(const std::string& portName) {
        Combo().lineEdit()->setText(QString::fromStdString(portName));
        Click(IDC_OPEN_PORT);
        ASSERT_TRUE(m_dialog.IsPortOpen());
        Click(IDC_CONNECT_BEGIN);
    }
    // Lets the window run until the condition holds or five seconds pass.
    static bool RunUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition() && std::chrono::steady_clock::now() < end) {
            Pump(10);
        }
        return condition();
    }
    bool PanelShows(const platform::DibImage& expected) { return m_dialog.Renderer().PanelImage() == expected; }
    std::size_t LogLines() const {
        const auto& log = m_dialog.FrameLog();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), u'\n'));
    }

    const bool m_applicationReady = (Application(), true);
    CTessaryDlg m_dialog;
};

constexpr const char* kEightBitHost = R"(instruction 0x38
instruction 0x38
read
instruction 0x0C
instruction 0x01
instruction 0x06
text "8-bit host"
readdata 0x41
instruction 0xC5
text "~{}"
)";

TEST_F(EndToEndTest, FourBitHostEndsWithTheExpectedPanel) {
    CScriptedDevice device(kFourBitSession, true);
    BoxCloser closer(m_dialog, 200);
    RunModal(m_dialog, [&] {
        Connect(device);
        const auto expected = ExpectedPanel(kFourBitTop, kFourBitBottom);
        EXPECT_TRUE(RunUntil([&] { return PanelShows(expected); }));
        EXPECT_FALSE(m_dialog.Renderer().PanelImage() == TessaryResources().LoadBitmapResource(129));
    });
    ASSERT_EQ(closer.texts, std::vector<QString>{"Connected."});
    EXPECT_EQ(closer.logSizeWhenShown[0], 0u) << "frames wait behind the box";
    // Four init nibbles as 2-byte frames, then every transfer as one 4-byte frame, reads included.
    const std::u16string& log = m_dialog.FrameLog();
    EXPECT_EQ(log.substr(0, 14 * 4), u"0: 00, 1: 30\r\n0: 00, 1: 30\r\n0: 00, 1: 30\r\n0: 00, 1: 20\r\n");
    EXPECT_EQ(log.substr(14 * 4, 27 * 2), u"0: 00, 1: 20 2: 00, 3: 80\r\n0: 01, 1: 80 2: 01, 3: 00\r\n");
    EXPECT_EQ(LogLines(), 4u + 6u + 13u + 2u + 11u);
}

TEST_F(EndToEndTest, EightBitHostEndsWithTheExpectedPanelAndReadsAreHarmless) {
    CScriptedDevice device(kEightBitHost, false);
    BoxCloser closer(m_dialog, 0);
    RunModal(m_dialog, [&] {
        Connect(device);
        const auto expected = ExpectedPanel("8-bit host", "     ~{}");
        EXPECT_TRUE(RunUntil([&] { return PanelShows(expected); }));
    });
    EXPECT_EQ(LogLines(), 6u + 10u + 1u + 1u + 3u);
    EXPECT_NE(m_dialog.FrameLog().find(u"0: 03, 1: 41\r\n"), std::u16string::npos) << "the data read is logged";
}

TEST_F(EndToEndTest, LineRateBurstIsExecutedInOrder) {
    // 3,000 writes paced at the line rate: about half a second of a busy host.
    std::string script = "instruction 0x38\ninstruction 0x0C\ninstruction 0x06\n";
    for (int i = 0; i < 1000; ++i) {
        script += "instruction 0x80\ntext \"" + std::to_string(1000 + i).substr(1) + "\"\n";
    }
    CScriptedDevice device(script, false);
    BoxCloser closer(m_dialog, 0);
    RunModal(m_dialog, [&] {
        Connect(device);
        EXPECT_TRUE(RunUntil([&] { return LogLines() == 3u + 4000u; }));
        EXPECT_TRUE(PanelShows(ExpectedPanel("999", "")));
    });
    // Every frame arrived whole and in order: line k of the log is the k-th transfer.
    const std::u16string& log = m_dialog.FrameLog();
    EXPECT_EQ(log.substr(log.size() - 4 * 14), u"0: 00, 1: 80\r\n0: 02, 1: 39\r\n0: 02, 1: 39\r\n0: 02, 1: 39\r\n");
}

TEST_F(EndToEndTest, RepeatedConnectDropsTheAnswerAndEndsOnTheRightScreen) {
    CScriptedDevice device(kEightBitHost, true);
    BoxCloser closer(m_dialog, 0);
    const auto expected = ExpectedPanel("8-bit host", "     ~{}");
    RunModal(m_dialog, [&] {
        Connect(device);
        EXPECT_TRUE(RunUntil([&] { return LogLines() == 21u; }));
        for (int again = 0; again < 3; ++again) {
            Click(IDC_END_SIM);
            Click(IDC_OPEN_PORT); // "Port already open.  Close first." and the exchange empties the log
            Click(IDC_CONNECT_BEGIN);
            EXPECT_TRUE(RunUntil([&] { return LogLines() == 21u && PanelShows(expected); }));
        }
        Pump(50);
        EXPECT_EQ(LogLines(), 21u) << "every frame once, none shifted by the answer";
    });
    EXPECT_EQ(closer.texts.front(), "Connected.");
    EXPECT_EQ(std::count(closer.texts.begin(), closer.texts.end(), "Connected."), 1);
    EXPECT_EQ(m_dialog.FrameLog().substr(0, 14), u"0: 00, 1: 38\r\n") << "the answer 0x5F is dropped";
}

// A long session sent as fast as the terminal takes it: the window keeps repainting between the
// ticks that drain it, and "Close Port" clicked in the middle takes effect at once.
TEST_F(EndToEndTest, BacklogKeepsTheWindowRepaintingAndClosePortStopsIt) {
    constexpr int kRows = 40000;
    std::string script = "instruction 0x38\ninstruction 0x0C\n";
    for (int i = 0; i < kRows; ++i) {
        script += "instruction 0x80\ntext \"" + std::to_string(100000 + i) + "\"\n";
    }
    CScriptedDevice device(script, true);
    BoxCloser closer(m_dialog, 0);
    std::vector<platform::DibImage> panelAtPaint; // the first three repaints after 1,000 frames
    std::size_t linesAtClose = 0;
    RunModal(m_dialog, [&] {
        PaintCounter counter(*ControlOf(m_dialog, IDC_PANEL), [&] {
            if (panelAtPaint.size() < 3) {
                panelAtPaint.push_back(m_dialog.Renderer().PanelImage());
            }
        });
        // A fixed number of frames a tick: a fast machine would drain the whole backlog within the
        // few ticks before the click, and the test would show nothing.
        m_dialog.Poller().SetTickBudget(std::chrono::nanoseconds(0));
        Connect(device);
        EXPECT_TRUE(RunUntil([&] { return LogLines() > 1000; }));
        panelAtPaint.clear();
        EXPECT_TRUE(RunUntil([&] { return panelAtPaint.size() == 3; })) << "repaints come between ticks";
        Click(IDC_CLOSE_PORT);
        linesAtClose = m_dialog.FrameLog().size();
        EXPECT_LT(LogLines(), 2u + 7u * kRows) << "the backlog was drained before the click";
        Pump(100);
    });
    ASSERT_EQ(panelAtPaint.size(), 3u);
    EXPECT_FALSE(panelAtPaint[0] == panelAtPaint[2]) << "the panel was repainted while frames were being drained";
    EXPECT_EQ(m_dialog.FrameLog().size(), linesAtClose) << "no frame after \"Close Port\"";
    EXPECT_FALSE(PanelShows(ExpectedPanel(std::to_string(100000 + kRows - 1), "")))
        << "the click was answered before the backlog was drained";
}

TEST_F(EndToEndTest, DeviceVanishingMidCaptureLeavesTheWindowWorking) {
    std::string script = "instruction 0x38\ninstruction 0x0C\n";
    for (int i = 0; i < 2000; ++i) {
        script += "text \"x\"\n";
    }
    CScriptedDevice device(script, false);
    BoxCloser closer(m_dialog, 0);
    RunModal(m_dialog, [&] {
        Connect(device);
        EXPECT_TRUE(RunUntil([&] { return LogLines() > 100u; }));
        device.Vanish();
        Pump(100);
        const std::size_t lines = LogLines();
        Pump(100);
        EXPECT_EQ(LogLines(), lines) << "nothing more comes, and nothing partial is executed";
        Click(IDC_CLOSE_PORT);
        EXPECT_FALSE(m_dialog.IsPortOpen());
    });
    EXPECT_EQ(closer.texts, std::vector<QString>{"Connected."});
}

TEST_F(EndToEndTest, EachFrameUndoesAPortChoiceMadeSinceOpening) {
    CScriptedDevice device("instruction 0x38\npause 300\ntext \"A\"\npause 300\ntext \"B\"\n", true);
    const CPortLinkFolder links("com3", device.Path());
    BoxCloser closer(m_dialog, 0);
    RunModal(m_dialog, [&] {
        Connect("com3");
        EXPECT_EQ(Combo().currentText(), "Com3");
        EXPECT_TRUE(RunUntil([&] { return LogLines() == 1u; }));
        Combo().setCurrentIndex(Combo().findText("Com5")); // a choice from the list
        EXPECT_TRUE(RunUntil([&] { return LogLines() == 2u; }));
        EXPECT_EQ(Combo().currentText(), "Com3");
        Combo().lineEdit()->setText("Com9x"); // text typed over the selected item
        EXPECT_TRUE(RunUntil([&] { return LogLines() == 3u; }));
        EXPECT_EQ(Combo().currentText(), "Com3");
    });
    EXPECT_EQ(m_dialog.PortName(), u"com3");
}

// A device that never answers and one that goes away: the caption says so, no box is added, and
// the Parts' controls keep their texts. The answer clears it.
TEST_F(EndToEndTest, TheCaptionTellsOfASilentDeviceAndOfOneThatWentAway) {
    int master = -1, terminal = -1;
    std::array<char, 128> name{};
    ASSERT_EQ(openpty(&master, &terminal, name.data(), nullptr, nullptr), 0);
    BoxCloser closer(m_dialog, 0);
    const auto caption = [this] { return ControlOf(m_dialog, IDC_OPEN_PORT)->window()->windowTitle().toStdString(); };
    RunModal(m_dialog, [&] {
        Connect(name.data());
        EXPECT_EQ(caption(), "Tessary");
        EXPECT_TRUE(RunUntil([&] { return caption() == "Tessary - No answer from the device"; })) << caption();
        const std::uint8_t answer = 0x5F;
        ASSERT_EQ(write(master, &answer, 1), 1);
        EXPECT_TRUE(RunUntil([&] { return caption() == "Tessary"; })) << caption();
        close(master);
        EXPECT_TRUE(RunUntil([&] { return caption() == "Tessary - Device gone"; })) << caption();
        EXPECT_EQ(qobject_cast<QPushButton*>(ControlOf(m_dialog, IDC_OPEN_PORT))->text(), "Open Port");
        Click(IDC_CLOSE_PORT);
        EXPECT_EQ(caption(), "Tessary");
    });
    close(terminal);
    EXPECT_EQ(closer.texts, std::vector<QString>{"Connected."}) << "no box of its own";
}

// Copy Screen Text gives what the glass shows: nothing while the display is off, in either view.
TEST_F(EndToEndTest, CopyScreenTextIsBlankWhileTheDisplayIsOff) {
    CScriptedDevice device("instruction 0x38\ninstruction 0x0C\ntext \"Hi\"\ninstruction 0x08\npause 1500\n"
                           "instruction 0x0C\n",
                           true);
    BoxCloser closer(m_dialog, 0);
    const auto copied = [this] {
        QGuiApplication::clipboard()->clear();
        m_dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, CCaptureKeeper::kIdCopyScreenText, 0});
        return QGuiApplication::clipboard()->text();
    };
    RunModal(m_dialog, [&] {
        Connect(device);
        EXPECT_TRUE(RunUntil([&] { return LogLines() == 5u; }));
        EXPECT_EQ(copied(), "\n\n");
        m_dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, CModuleView::kFirstSizeCommand, 0});
        ASSERT_TRUE(m_dialog.ModuleView().IsModuleShown());
        EXPECT_EQ(copied(), "\n\n");
        EXPECT_TRUE(RunUntil([&] { return LogLines() == 6u; }));
        EXPECT_EQ(copied(), "Hi\n\n") << "on again, the text shows";
    });
}

} // namespace
