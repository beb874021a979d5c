// The window menu's items on the real main window, offscreen, with the capture coming from the
// in-process replay device over a real pseudo-terminal.
#include "app/capture_keeper.h"
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "platform/replay_device.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/framework/test_application.h"
#include "tests/keep/keep_support.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <array>
#include <chrono>
#include <functional>

namespace {

using namespace tessary_test;
using namespace keep_test;
using platform::qt::ControlOf;

// Answers the save dialogs with the next file name and closes message boxes.
class Answerer {
public:
    Answerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Scan(); });
        m_timer.start(5);
    }
    std::vector<std::string> fileNames; // given out in order
    std::vector<QString> boxes;

private:
    void Scan() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && !fileNames.empty()) {
                dialog->selectFile(QString::fromStdString(fileNames.front()));
                fileNames.erase(fileNames.begin());
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                boxes.push_back(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        }
    }
    QTimer m_timer;
};

// The device's end of a line the test drives by hand.
class HandLine {
public:
    HandLine() {
        std::array<char, 256> name{};
        EXPECT_EQ(openpty(&m_master, &m_slave, name.data(), nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(m_slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(m_slave, TCSANOW, &raw);
        m_path = name.data();
    }
    ~HandLine() {
        close(m_master);
        close(m_slave);
    }
    const std::string& Path() const { return m_path; }
    void Send(const std::vector<std::uint8_t>& bytes) const {
        EXPECT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

class WindowMenuTest : public ::testing::Test {
protected:
    void Command(unsigned id) { m_dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, id, 0}); }
    void Click(int id) { qobject_cast<QPushButton*>(ControlOf(m_dialog, id))->click(); }
    void Connect(const platform::CReplayDevice& device) { Connect(m_dialog, device); }
    static void Connect(CTessaryDlg& dialog, const platform::CReplayDevice& device) {
        qobject_cast<QComboBox*>(ControlOf(dialog, IDC_PORT_NAME))
            ->lineEdit()
            ->setText(QString::fromStdString(device.Path()));
        qobject_cast<QPushButton*>(ControlOf(dialog, IDC_OPEN_PORT))->click();
        ASSERT_TRUE(dialog.IsPortOpen());
        qobject_cast<QPushButton*>(ControlOf(dialog, IDC_CONNECT_BEGIN))->click();
    }
    // Open, connect, and answer as a device would: the acknowledgement, then the 4-bit session.
    template <class Line> void ConnectByHand(const Line& line) {
        qobject_cast<QComboBox*>(ControlOf(m_dialog, IDC_PORT_NAME))
            ->lineEdit()
            ->setText(QString::fromStdString(line.Path()));
        Click(IDC_OPEN_PORT);
        Click(IDC_CONNECT_BEGIN);
        std::vector<std::uint8_t> session{0x5F};
        const auto frames = DeviceBytes(kFourBitHost);
        session.insert(session.end(), frames.begin(), frames.end());
        line.Send(session);
    }
    static bool RunUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < end) {
            Pump(10);
        }
        return condition();
    }
    bool ShowsTheSession() {
        return m_dialog.Renderer().PanelImage() == m_expected && m_dialog.Keeper().TransferLog().Total() == kFrames;
    }
    static QWidget* LogWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == "Transfer Log" && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    static QString Cell(const QAbstractItemModel& model, int row, int column) {
        return model.data(model.index(row, column)).toString();
    }

    // 4 init nibbles, 6 instructions with a read, 13 characters, a read, an address, 11 characters, a data read.
    static constexpr std::uint64_t kFrames = 37;
    const bool m_applicationReady = (Application(), true);
    ScratchFolder m_scratch;
    Answerer m_answerer;
    platform::CReplayDevice m_device{Recording::Bare(DeviceBytes(kFourBitHost)), true};
    const platform::DibImage m_expected = ExpectedPanel(kFourBitTop, kFourBitBottom);
    CTessaryDlg m_dialog;
};

TEST_F(WindowMenuTest, ItemsComeBeforeTheAboutItem) {
    RunModal(m_dialog, [this] {
        const auto& items = m_dialog.GetSystemMenu()->Items();
        std::vector<std::pair<unsigned, std::u16string>> seen;
        for (const auto& item : items) {
            seen.emplace_back(item.id, item.text);
        }
        const std::vector<std::pair<unsigned, std::u16string>> expected = {{platform::kScClose, u"&Close"},
                                                                           {0, u""},
                                                                           {0x0100, u"Save Panel Picture..."},
                                                                           {0x0110, u"Start Recording..."},
                                                                           {0x0120, u"Stop Recording"},
                                                                           {0x0130, u"Transfer Log"},
                                                                           {0x0140, u"Copy Screen Text"},
                                                                           {0, u""},
                                                                           {0x0200, u"Classic view"},
                                                                           {0x0210, u"Module view 16x2"},
                                                                           {0x0220, u"Module view 8x2"},
                                                                           {0x0230, u"Module view 16x1"},
                                                                           {0x0240, u"Module view 20x2"},
                                                                           {0x0250, u"Module view 24x2"},
                                                                           {0x0260, u"Module view 40x2"},
                                                                           {0x0270, u"Module view 16x4"},
                                                                           {0x0280, u"Module view 20x4"},
                                                                           {0, u""},
                                                                           {0x02A0, u"Yellow-green backlight"},
                                                                           {0x02B0, u"Blue backlight"},
                                                                           {0, u""},
                                                                           {0x0300, u"Zoom 1x"},
                                                                           {0x0310, u"Zoom 2x"},
                                                                           {0x0320, u"Zoom 3x"},
                                                                           {0x0330, u"Zoom 4x"},
                                                                           {0, u""},
                                                                           {IDM_ABOUTBOX, u"&About Tessary..."}};
        EXPECT_EQ(seen, expected);
    });
}

TEST_F(WindowMenuTest, TheCommandLinesConnectShowsConnectedUnlessNoBox) {
    ASSERT_TRUE(m_device.Start());
    for (const bool noBox : {false, true}) {
        SCOPED_TRACE(noBox ? "--no-box" : "with the box");
        m_answerer.boxes.clear();
        CommandLineOptions options;
        options.port = m_device.Path();
        options.connect = true;
        options.noBox = noBox;
        CTessaryDlg dialog;
        dialog.Keeper().SetOptions(options);
        RunModal(dialog, [&] {
            EXPECT_TRUE(RunUntil([&] { return dialog.Renderer().PanelImage() == m_expected; }));
            EXPECT_EQ(qobject_cast<QComboBox*>(ControlOf(dialog, IDC_PORT_NAME))->currentText().toStdString(),
                      m_device.Path());
        });
        EXPECT_EQ(dialog.Keeper().OnExit(), 0);
        EXPECT_EQ(m_answerer.boxes, noBox ? std::vector<QString>{} : std::vector<QString>{"Connected."});
    }
}

TEST_F(WindowMenuTest, PictureTextAndRecordingKeepWhatThePanelShowed) {
    ASSERT_TRUE(m_device.Start());
    const std::string recording = m_scratch.File("capture.bin");
    const std::string picture = m_scratch.File("panel.png");
    RunModal(m_dialog, [&] {
        m_answerer.fileNames = {recording};
        Command(CCaptureKeeper::kIdStartRecording);
        EXPECT_TRUE(m_dialog.Keeper().Recorder().IsRecording());
        Connect(m_device);
        EXPECT_TRUE(RunUntil([this] { return ShowsTheSession(); }));
        EXPECT_TRUE(RunUntil([this] {
            Recording written;
            std::string error;
            return ParseRecording(m_scratch.Read("capture.bin"), written, error) &&
                   written.stream.size() == DeviceBytes(kFourBitHost).size();
        })) << "flushed while recording";
        Command(CCaptureKeeper::kIdStopRecording);
        EXPECT_FALSE(m_dialog.Keeper().Recorder().IsRecording());

        m_answerer.fileNames = {picture};
        Command(CCaptureKeeper::kIdSavePanelPicture);
        QGuiApplication::clipboard()->clear();
        Command(CCaptureKeeper::kIdCopyScreenText);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hello, 4-bit!\n\\xDF\\x7E line 2 \\xFF\n");
    });
    EXPECT_EQ(m_answerer.boxes, std::vector<QString>{"Connected."});
    const Recording written = ParsedRecording(m_scratch.Read("capture.bin"));
    EXPECT_TRUE(written.hasHeader) << "the menu writes the format with the header";
    EXPECT_EQ(written.header.source, RecordingSource::Port);
    EXPECT_EQ(written.stream, DeviceBytes(kFourBitHost));
    EXPECT_TRUE(PngShows(picture, m_expected));
}

// In the module view the picture saved is the glass the window shows, not the classic panel behind it.
TEST_F(WindowMenuTest, SavePanelPictureInTheModuleViewKeepsTheGlass) {
    const std::string picture = m_scratch.File("glass.png");
    RunModal(m_dialog, [&] {
        Command(CModuleView::kFirstSizeCommand + 0x30); // 20x2
        ASSERT_TRUE(m_dialog.ModuleView().IsModuleShown());
        m_answerer.fileNames = {picture};
        Command(CCaptureKeeper::kIdSavePanelPicture);
    });
    const platform::DibImage& glass = m_dialog.ModuleView().Renderer().PanelImage();
    EXPECT_NE(glass.Width(), m_dialog.Renderer().PanelImage().Width());
    EXPECT_TRUE(PngShows(picture, glass));
}

TEST_F(WindowMenuTest, ARecordingStartedMidCaptureReplaysToTheScreenShown) {
    HandLine line;
    const std::string recording = m_scratch.File("middle.bin");
    RunModal(m_dialog, [&] {
        ConnectByHand(line);
        EXPECT_TRUE(RunUntil([this] { return ShowsTheSession(); }));
        m_answerer.fileNames = {recording};
        Command(CCaptureKeeper::kIdStartRecording);
        line.Send({0x02, 0x20, 0x02, 0x10}); // data 0x21 '!', at the 4-bit width the capture is at
        EXPECT_TRUE(RunUntil([this] { return m_dialog.Keeper().TransferLog().Total() == kFrames + 1; }));
        Command(CCaptureKeeper::kIdStopRecording);
    });
    const platform::DibImage shown = ExpectedPanel(kFourBitTop, std::string(kFourBitBottom) + "!");
    EXPECT_TRUE(m_dialog.Renderer().PanelImage() == shown);
    // A second window, as a second run of the program, plays the recording from its start.
    platform::CReplayDevice player(ParsedRecording(m_scratch.Read("middle.bin")), false);
    ASSERT_TRUE(player.Start());
    CTessaryDlg second;
    RunModal(second, [&] {
        Connect(second, player);
        EXPECT_TRUE(RunUntil([&] { return second.Renderer().PanelImage() == shown; }));
    });
}

// Custom characters, a display shift, cursor and blink, then a recording started while the
// poller holds half a frame: a second window replays it to the same glass and the same panel.
TEST_F(WindowMenuTest, ARecordingStartedMidCaptureReplaysToTheSameGlassInTheModuleView) {
    HandLine line;
    const std::string recording = m_scratch.File("glass.bin");
    const std::string session = std::string(tessary_test::kFourBitSession) +
                                "instruction 0x40\ndata 0x0E\ndata 0x11\ndata 0x1F\ndata 0x11\ndata 0x11\n"
                                "instruction 0x0F\ninstruction 0x8E\ndata 0x00\ninstruction 0x18\ninstruction 0x18\n"
                                "instruction 0x10\n";
    const std::vector<std::uint8_t> all = DeviceBytes(session + "text \"ok\"\n");
    const std::size_t before = DeviceBytes(session).size() + 2; // and half of the next frame
    const auto frames = [](std::size_t bytes) { return 4 + (bytes - 8) / 4; };
    RunModal(m_dialog, [&] {
        Command(CModuleView::kFirstSizeCommand + 0x30); // 20x2
        qobject_cast<QComboBox*>(ControlOf(m_dialog, IDC_PORT_NAME))
            ->lineEdit()
            ->setText(QString::fromStdString(line.Path()));
        Click(IDC_OPEN_PORT);
        Click(IDC_CONNECT_BEGIN);
        std::vector<std::uint8_t> head{0x5F};
        head.insert(head.end(), all.begin(), all.begin() + static_cast<std::ptrdiff_t>(before));
        line.Send(head);
        EXPECT_TRUE(RunUntil([&] { return m_dialog.Keeper().TransferLog().Total() == frames(before - 2); }));
        m_answerer.fileNames = {recording};
        Command(CCaptureKeeper::kIdStartRecording);
        line.Send({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()});
        EXPECT_TRUE(RunUntil([&] { return m_dialog.Keeper().TransferLog().Total() == frames(all.size()); }));
        Command(CCaptureKeeper::kIdStopRecording);
    });
    const CModuleController& shown = m_dialog.ModuleView().Model();
    ASSERT_EQ(shown.DisplayShift(), 2);
    ASSERT_EQ(shown.CgramRow(0, 2), 0x1F);
    platform::CReplayDevice player(ParsedRecording(m_scratch.Read("glass.bin")), true);
    ASSERT_TRUE(player.Start());
    CTessaryDlg second;
    RunModal(second, [&] {
        second.SendWindowMessage({platform::MessageKind::SysCommand, 0, CModuleView::kFirstSizeCommand + 0x30, 0});
        Connect(second, player);
        EXPECT_TRUE(RunUntil([&] {
            return second.ModuleView().Renderer().PanelImage() == m_dialog.ModuleView().Renderer().PanelImage() &&
                   second.Renderer().PanelImage() == m_dialog.Renderer().PanelImage();
        }));
    });
    const CModuleController& replayed = second.ModuleView().Model();
    EXPECT_TRUE(std::ranges::equal(shown.Cgram(), replayed.Cgram()));
    EXPECT_TRUE(std::ranges::equal(shown.Ddram(), replayed.Ddram()));
    EXPECT_EQ(shown.AddressCounter(), replayed.AddressCounter());
    EXPECT_EQ(shown.DisplayShift(), replayed.DisplayShift());
    EXPECT_TRUE(replayed.IsCursorOn() && replayed.IsBlinkOn());
}

TEST_F(WindowMenuTest, TransferLogListsEveryFramePausesAndSavesCsv) {
    HandLine line;
    const std::string csv = m_scratch.File("log.csv");
    RunModal(m_dialog, [&] {
        ConnectByHand(line);
        EXPECT_TRUE(RunUntil([this] { return ShowsTheSession(); }));
        Command(CCaptureKeeper::kIdTransferLog);
        QWidget* const window = LogWindow();
        ASSERT_NE(window, nullptr);
        const QAbstractItemModel& model = *window->findChild<QTreeView*>()->model();
        ASSERT_EQ(model.rowCount(), static_cast<int>(kFrames));
        EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "Meaning");
        EXPECT_EQ(Cell(model, 0, 4), "Function set: 8-bit, 1 line, 5x8 dots") << "the first init nibble";
        EXPECT_EQ(Cell(model, 4, 4), "Function set: 4-bit, 2 lines, 5x8 dots");
        EXPECT_EQ(Cell(model, 5, 1), "Read");
        EXPECT_EQ(Cell(model, 10, 4), "Data 0x48 'H'");
        EXPECT_EQ(Cell(model, 24, 4), "Set DDRAM address 0x40");
        EXPECT_EQ(Cell(model, 36, 2), "Data");
        EXPECT_EQ(Cell(model, 36, 3), "0x41");

        // Paused, the list stands still while frames come; resumed, it follows again.
        window->findChild<QCheckBox*>()->setChecked(true);
        line.Send({0x02, 0x20, 0x02, 0x10, 0x00, 0x00, 0x00, 0x10});
        EXPECT_TRUE(RunUntil([this] { return m_dialog.Keeper().TransferLog().Total() == kFrames + 2; }));
        Pump(3 * platform::CTableWindow::kRefreshMs);
        EXPECT_EQ(model.rowCount(), static_cast<int>(kFrames));
        window->findChild<QCheckBox*>()->setChecked(false);
        EXPECT_TRUE(RunUntil([&] { return model.rowCount() == static_cast<int>(kFrames + 2); }));
        EXPECT_EQ(Cell(model, kFrames, 4), "Data 0x21 '!'");
        EXPECT_EQ(Cell(model, kFrames + 1, 4), "Clear display");

        m_answerer.fileNames = {csv};
        window->findChild<QPushButton*>()->click();
    });
    std::ifstream file(csv);
    std::vector<std::string> lines;
    for (std::string text; std::getline(file, text);) {
        lines.push_back(text);
    }
    ASSERT_EQ(lines.size(), kFrames + 3);
    EXPECT_EQ(lines[0], "time_s,direction,register,value,meaning");
    EXPECT_TRUE(lines[5].ends_with(",Write,Instruction,0x28,\"Function set: 4-bit, 2 lines, 5x8 dots\""));
    EXPECT_TRUE(lines.back().ends_with(",Write,Instruction,0x01,Clear display"));
}

} // namespace
