// The whole road with the hardware half simulated: a 4-bit host drives the LCD bus of a simulated
// ATmega328P running the capture firmware, whose UART is a pseudo-terminal linked as a COM name;
// the real main window opens "Com7", connects, and its panel must show exactly the host's text.
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/firmware/board_terminal.h"
#ifdef TESSARY_I2C_HOST
#include "tests/firmware/i2c_host.h"
#endif
#include "tests/framework/test_application.h"
#include "tests/support/expected_panel.h"
#include "tests/support/port_link_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;

// The Arduino library's 4-bit init, then text on both lines.
void FourBitSession(CBusHost& host) {
    constexpr std::uint64_t kUs = 1'000;
    host.WakeUpFourBit();
    for (const std::uint8_t instruction : std::initializer_list<std::uint8_t>{0x28, 0x0C, 0x01, 0x06}) {
        host.Instruction(instruction);
        host.Wait(2'000 * kUs);
    }
    host.Text("Uno on the bus");
    host.Instruction(0xC0);
    host.Text("\xDF\x7E simulated \xFF");
}

// Clicks OK on every message box, noting its text.
class BoxCloser {
public:
    BoxCloser() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box != nullptr && box->isVisible()) {
                    texts.push_back(box->text());
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        m_timer.start(20);
    }
    std::vector<QString> texts;

private:
    QTimer m_timer;
};

bool RunUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < end) {
        Pump(10);
    }
    return condition();
}

TEST(FirmwareEndToEnd, FourBitHostThroughTheSimulatedBoardEndsWithTheExpectedPanel) {
    Application();
    CBoardOnTerminal board(true, kArduinoLibrary, FourBitSession);
    ASSERT_TRUE(board.IsOpen());
    const CPortLinkFolder links("com7", board.Path());
    CTessaryDlg dialog;
    BoxCloser closer;
    const auto expected = ExpectedPanel("Uno on the bus", "\xDF\x7E simulated \xFF");
    RunModal(dialog, [&] {
        auto& combo = *qobject_cast<QComboBox*>(ControlOf(dialog, IDC_PORT_NAME));
        combo.lineEdit()->setText("Com7");
        qobject_cast<QPushButton*>(ControlOf(dialog, IDC_OPEN_PORT))->click();
        ASSERT_TRUE(dialog.IsPortOpen());
        qobject_cast<QPushButton*>(ControlOf(dialog, IDC_CONNECT_BEGIN))->click();
        EXPECT_TRUE(RunUntil([&] { return dialog.Renderer().PanelImage() == expected; }));
    });
    EXPECT_EQ(closer.texts, std::vector<QString>{"Connected."});
    // The init's lone nibbles came as 2-byte frames, then whole bytes as 4-byte frames.
    const std::u16string& log = dialog.FrameLog();
    EXPECT_EQ(log.substr(0, 14 * 4), u"0: 00, 1: 30\r\n0: 00, 1: 30\r\n0: 00, 1: 30\r\n0: 00, 1: 20\r\n");
    EXPECT_EQ(log.substr(14 * 4, 27), u"0: 00, 1: 20 2: 00, 3: 80\r\n");
}

#ifdef TESSARY_I2C_HOST
// The I2C mode: a Wire host printing to a backpack LCD (tests/avr/firmware/i2c_stream.cpp, at
// 100 kHz, with another device and reads in between) is recorded on its own simulated board first;
// its bus, played onto the capture board's A4/A5, must end with the host's glass in the panel.
TEST(FirmwareEndToEnd, I2cBackpackHostThroughTheSimulatedBoardEndsWithItsGlass) {
    constexpr std::uint64_t kRecordNs = 400'000'000;
    Application();
    CI2cHost host(I2cHostOptions{});
    ASSERT_TRUE(host.IsLoaded());
    while (host.NowNs() < kRecordNs || host.InTransaction()) {
        host.RunUntilNs(host.NowNs() + 100'000);
    }
    auto line = [&](int row) {
        const auto& ddram = host.Module().Ddram();
        const auto begin = ddram.begin() + row * CModuleController::kLineLength2;
        return std::string(begin, begin + 16);
    };
    ASSERT_EQ(line(0).substr(0, 6), "count ");
    CBoardOnTerminal board(host.TakePins());
    ASSERT_TRUE(board.IsOpen());
    const CPortLinkFolder links("com7", board.Path());
    CTessaryDlg dialog;
    BoxCloser closer;
    const auto expected = ExpectedPanel(line(0), line(1));
    RunModal(dialog, [&] {
        auto& combo = *qobject_cast<QComboBox*>(ControlOf(dialog, IDC_PORT_NAME));
        combo.lineEdit()->setText("Com7");
        qobject_cast<QPushButton*>(ControlOf(dialog, IDC_OPEN_PORT))->click();
        ASSERT_TRUE(dialog.IsPortOpen());
        qobject_cast<QPushButton*>(ControlOf(dialog, IDC_CONNECT_BEGIN))->click();
        EXPECT_TRUE(RunUntil([&] { return dialog.Renderer().PanelImage() == expected; }));
    });
    EXPECT_EQ(closer.texts, std::vector<QString>{"Connected."});
}
#endif

} // namespace
