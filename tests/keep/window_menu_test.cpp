// The window menu's items on the real main window, offscreen, with the capture coming from the
// in-process replay device over a real pseudo-terminal.
#include "app/capture_keeper.h"
#include "app/ports_dlg.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <array>
#include <chrono>
#include <filesystem>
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
    std::vector<QString> folders; // where each save dialog started

private:
    void Scan() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && !fileNames.empty()) {
                folders.push_back(dialog->directory().absolutePath());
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
    QString Caption() { return platform::qt::WindowOf(m_dialog)->windowTitle(); }
    // The window menu as the user sees it (opened with Alt+Space): each item's text and whether it
    // can be chosen.
    std::vector<std::pair<QString, bool>> ShownMenu() {
        std::vector<std::pair<QString, bool>> shown;
        QTimer::singleShot(50, [&shown] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible()) {
                    for (const QAction* action : menu->actions()) {
                        if (!action->isSeparator()) {
                            shown.emplace_back(action->text(), action->isEnabled());
                        }
                    }
                    menu->close();
                }
            }
        });
        QKeyEvent altSpace(QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier);
        QApplication::sendEvent(platform::qt::WindowOf(m_dialog), &altSpace);
        return shown;
    }
    // Whether the shown menu offers the item with that text.
    bool Offered(const std::vector<std::pair<QString, bool>>& menu, const QString& text) {
        const auto item = std::find_if(menu.begin(), menu.end(), [&](const auto& i) { return i.first == text; });
        EXPECT_NE(item, menu.end()) << text.toStdString();
        return item != menu.end() && item->second;
    }
    bool Enabled(unsigned id) { return m_dialog.GetSystemMenu()->Find(id)->enabled; }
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
                                                                           {0x0150, u"Ports..."},
                                                                           {0x0160, u"Open Capture..."},
                                                                           {0x0170, u"Timed link"},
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

// "Timed link" is off at first (the default protocol) and each choice turns the request on or off.
TEST_F(WindowMenuTest, TheTimedLinkItemTogglesTheRequest) {
    RunModal(m_dialog, [this] {
        const auto checked = [this] { return m_dialog.GetSystemMenu()->Find(CCaptureKeeper::kIdTimedLink)->checked; };
        EXPECT_FALSE(checked());
        EXPECT_FALSE(m_dialog.Poller().IsTimedLinkWanted());
        Command(CCaptureKeeper::kIdTimedLink);
        EXPECT_TRUE(checked());
        EXPECT_TRUE(m_dialog.Poller().IsTimedLinkWanted());
        Command(CCaptureKeeper::kIdTimedLink);
        EXPECT_FALSE(checked());
        EXPECT_FALSE(m_dialog.Poller().IsTimedLinkWanted());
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
    m_dialog.TimingMarks().Add({0, 10, TimingRule::DataHold, 0, 10}); // of an earlier capture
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
        EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "Timing");
        EXPECT_EQ(Cell(model, 10, 5), "") << "Connect && Begin cleared the marks";
        m_dialog.TimingMarks().Add({0, 10, TimingRule::WhileBusy, 20'000, 41'000});
        EXPECT_EQ(Cell(model, 10, 5), "transfer while busy 20.000 us, needs at least 41.000 us (21.000 us short)");
        EXPECT_EQ(Cell(model, 11, 5), "");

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
    EXPECT_EQ(lines[0], "time_s,direction,register,value,meaning,timing");
    EXPECT_TRUE(lines[5].ends_with(",Write,Instruction,0x28,\"Function set: 4-bit, 2 lines, 5x8 dots\","));
    EXPECT_TRUE(lines.back().ends_with(",Write,Instruction,0x01,Clear display,"));
}

TEST_F(WindowMenuTest, OnlyTheRecordingItemThatFitsIsOfferedAndTheCaptionSaysARecordingRuns) {
    ASSERT_TRUE(m_device.Start());
    RunModal(m_dialog, [&] {
        auto menu = ShownMenu();
        EXPECT_TRUE(Offered(menu, "Start Recording..."));
        EXPECT_FALSE(Offered(menu, "Stop Recording"));
        EXPECT_EQ(Caption(), "Tessary");

        m_answerer.fileNames = {m_scratch.File("run.bin")};
        Command(CCaptureKeeper::kIdStartRecording);
        menu = ShownMenu();
        EXPECT_FALSE(Offered(menu, "Start Recording..."));
        EXPECT_TRUE(Offered(menu, "Stop Recording"));
        EXPECT_EQ(Caption(), "Tessary - Recording");

        Command(CCaptureKeeper::kIdStopRecording);
        EXPECT_TRUE(Enabled(CCaptureKeeper::kIdStartRecording));
        EXPECT_FALSE(Enabled(CCaptureKeeper::kIdStopRecording));
        EXPECT_EQ(Caption(), "Tessary");

        // Closing the port ends a recording: the menu and the caption follow.
        m_answerer.fileNames = {m_scratch.File("closed.bin")};
        Command(CCaptureKeeper::kIdStartRecording);
        Connect(m_device);
        EXPECT_TRUE(RunUntil([this] { return ShowsTheSession(); }));
        EXPECT_EQ(Caption(), "Tessary - Recording");
        Click(IDC_CLOSE_PORT);
        EXPECT_FALSE(m_dialog.Keeper().Recorder().IsRecording());
        EXPECT_TRUE(Enabled(CCaptureKeeper::kIdStartRecording));
        EXPECT_FALSE(Enabled(CCaptureKeeper::kIdStopRecording));
        EXPECT_EQ(Caption(), "Tessary");
    });
    EXPECT_EQ(ParsedRecording(m_scratch.Read("closed.bin")).stream, DeviceBytes(kFourBitHost));
}

// --record shows as a recording from the menu; one that cannot be written ends by itself, says so
// and gives the menu its start item back.
TEST_F(WindowMenuTest, TheCommandLinesRecordingShowsAndOneThatCannotBeWrittenEnds) {
    ASSERT_TRUE(m_device.Start());
    for (const std::string& file : {m_scratch.File("cli.bin"), std::string("/dev/full")}) {
        SCOPED_TRACE(file);
        m_answerer.boxes.clear();
        CommandLineOptions options;
        options.port = m_device.Path();
        options.connect = true;
        options.noBox = true;
        options.record = file;
        options.force = true;
        CTessaryDlg dialog;
        dialog.Keeper().SetOptions(options);
        const bool full = file == "/dev/full";
        RunModal(dialog, [&] {
            EXPECT_TRUE(RunUntil([&] { return dialog.Renderer().PanelImage() == m_expected; }));
            EXPECT_TRUE(RunUntil([&] { return full != dialog.Keeper().Recorder().IsRecording(); }));
            Pump(2 * CCaptureKeeper::kFlushMs);
            const bool recording = dialog.Keeper().Recorder().IsRecording();
            EXPECT_EQ(recording, !full);
            EXPECT_EQ(platform::qt::WindowOf(dialog)->windowTitle(), recording ? "Tessary - Recording" : "Tessary");
            EXPECT_EQ(dialog.GetSystemMenu()->Find(CCaptureKeeper::kIdStartRecording)->enabled, !recording);
            EXPECT_EQ(dialog.GetSystemMenu()->Find(CCaptureKeeper::kIdStopRecording)->enabled, recording);
        });
        dialog.Keeper().OnExit();
        const std::vector<QString> expected =
            full ? std::vector<QString>{"The recording stopped: /dev/full: No space left on device"}
                 : std::vector<QString>{};
        EXPECT_EQ(m_answerer.boxes, expected);
    }
    EXPECT_EQ(ParsedRecording(m_scratch.Read("cli.bin")).stream, DeviceBytes(kFourBitHost));
}

TEST_F(WindowMenuTest, BacklightItemsAreGreyedInTheClassicView) {
    RunModal(m_dialog, [&] {
        const unsigned themes[] = {CModuleView::kFirstThemeCommand, CModuleView::kFirstThemeCommand + 0x10};
        for (const unsigned theme : themes) {
            EXPECT_FALSE(Enabled(theme));
        }
        EXPECT_FALSE(Offered(ShownMenu(), "Blue backlight"));
        Command(CModuleView::kFirstSizeCommand);
        for (const unsigned theme : themes) {
            EXPECT_TRUE(Enabled(theme));
        }
        EXPECT_TRUE(Offered(ShownMenu(), "Blue backlight"));
        Command(CModuleView::kClassicCommand);
        for (const unsigned theme : themes) {
            EXPECT_FALSE(Enabled(theme));
        }
    });
}

TEST_F(WindowMenuTest, TheTransferLogOpensBesideTheWindowAndEscapeOrItsCloseButtonHidesIt) {
    RunModal(m_dialog, [&] {
        Command(CCaptureKeeper::kIdTransferLog);
        QWidget* const window = LogWindow();
        ASSERT_NE(window, nullptr);
        const QWidget& owner = *platform::qt::WindowOf(m_dialog);
        const QRect screen = owner.screen()->availableGeometry();
        const QRect ownerFrame = owner.frameGeometry();
        const platform::PixelRect expected = platform::PlaceBeside(
            {ownerFrame.x(), ownerFrame.y(), ownerFrame.width(), ownerFrame.height()}, window->frameGeometry().width(),
            window->frameGeometry().height(), {screen.x(), screen.y(), screen.width(), screen.height()});
        EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(expected.x, expected.y));
        EXPECT_TRUE(screen.contains(window->frameGeometry())) << "kept on the screen";
        if (screen.width() >= ownerFrame.width() + window->frameGeometry().width() + 8) {
            EXPECT_FALSE(window->frameGeometry().intersects(ownerFrame)) << "beside, not over";
        }

        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window->findChild<QTreeView*>(), &escape);
        EXPECT_FALSE(window->isVisible()) << "Escape in the list hides the window";

        Command(CCaptureKeeper::kIdTransferLog);
        ASSERT_TRUE(window->isVisible());
        QPushButton* close = nullptr;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            close = button->text() == "Close" ? button : close;
        }
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_FALSE(window->isVisible());
    });
}

TEST_F(WindowMenuTest, SaveDialogsStartInTheLastFolderAndAddTheExtension) {
    const std::string folder = m_scratch.File("chosen");
    std::filesystem::create_directories(folder);
    RunModal(m_dialog, [&] {
        m_answerer.fileNames = {folder + "/shot"};
        Command(CCaptureKeeper::kIdSavePanelPicture);
        m_answerer.fileNames = {folder + "/take"};
        Command(CCaptureKeeper::kIdStartRecording);
        Command(CCaptureKeeper::kIdStopRecording);
        m_answerer.fileNames = {folder + "/board.v2"};
        Command(CCaptureKeeper::kIdSavePanelPicture);
    });
    EXPECT_TRUE(PngShows(folder + "/shot.png", m_dialog.Renderer().PanelImage()));
    EXPECT_TRUE(std::filesystem::exists(folder + "/take.bin"));
    EXPECT_TRUE(PngShows(folder + "/board.v2", m_dialog.Renderer().PanelImage())) << "a name with a dot stays";
    ASSERT_EQ(m_answerer.folders.size(), 3U);
    EXPECT_EQ(m_answerer.folders[1], QString::fromStdString(folder));
    EXPECT_EQ(m_answerer.folders[2], QString::fromStdString(folder));
}

TEST_F(WindowMenuTest, ThePortsItemOpensThePortsWindow) {
    QString caption;
    RunModal(m_dialog, [&] {
        QTimer::singleShot(50, [&caption] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->objectName() == QString::number(IDD_PORTS)) {
                    caption = widget->windowTitle();
                    qobject_cast<QDialog*>(widget)->reject();
                }
            }
        });
        Command(CCaptureKeeper::kIdPorts);
    });
    EXPECT_EQ(caption, "Ports");
}

// The window on two made-up devices, linking in a private folder of the test's own.
TEST_F(WindowMenuTest, ThePortsWindowListsTheDevicesAndGivesOneACOMName) {
    const std::string dev = m_scratch.File("dev");
    std::filesystem::create_directories(dev);
    std::ofstream(dev + "/ttyUSB0").put('\n');
    std::ofstream(dev + "/ttyACM0").put('\n');
    const std::string links = m_scratch.File("config/tessary/ports");
    CPortsDlg ports(
        [&] {
            return std::vector<platform::SerialPortEntry>{{dev + "/ttyUSB0", "ttyUSB0", "FTDI FT232R USB UART"},
                                                          {dev + "/ttyACM0", "ttyACM0", "Arduino Uno"}};
        },
        links);
    RunModal(ports, [&] {
        auto* const list = qobject_cast<QListWidget*>(ControlOf(ports, IDC_PORTS_LIST));
        auto* const note = qobject_cast<QLabel*>(ControlOf(ports, IDC_PORTS_NOTE));
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "FTDI FT232R USB UART (ttyUSB0)");
        EXPECT_EQ(list->item(1)->text(), "Arduino Uno (ttyACM0)");

        qobject_cast<QPushButton*>(ControlOf(ports, IDC_PORTS_LINK))->click();
        EXPECT_EQ(note->text().toStdString(), "Choose a device in the list first.");

        list->setCurrentRow(1);
        qobject_cast<QComboBox*>(ControlOf(ports, IDC_PORTS_COM))->setEditText("Com5");
        qobject_cast<QPushButton*>(ControlOf(ports, IDC_PORTS_LINK))->click();
        EXPECT_EQ(note->text().toStdString(), "\"Com5\" in the port box now opens " + dev + "/ttyACM0.");
        EXPECT_EQ(list->item(1)->text(), "Arduino Uno (ttyACM0) - Com5");
        EXPECT_EQ(list->currentRow(), 1) << "the device stays chosen";
    });
    EXPECT_EQ(std::filesystem::read_symlink(links + "/com5"), dev + "/ttyACM0");
}

} // namespace
