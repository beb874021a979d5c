// The main window on the offscreen platform with the real resources, real serial layer and
// pseudo-terminals: start state, Open Port / Close Port, Connect && Begin, About, ending.
#include "app/about_dlg.h"
#include "app/minimised_icon.h"
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "res/resources.h"
#include "tests/framework/test_application.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace tessary_test;
using platform::qt::ControlOf;
using platform::qt::WindowOf;

// Answers every message box and About box that opens, noting what it showed.
class Answerer {
public:
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    Answerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Scan(); });
        m_timer.start(5);
    }
    std::vector<Seen> boxes;
    std::vector<QStringList> aboutBoxes; // title, then the texts of its labels
    bool closeAboutBoxes = true;

private:
    void Scan() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                boxes.push_back({box->windowTitle(), box->text(), box->icon()});
                box->button(QMessageBox::Ok)->click();
            } else if (closeAboutBoxes && widget->objectName() == QString::number(IDD_ABOUTBOX)) {
                QStringList seen{widget->windowTitle()};
                for (auto* label : widget->findChildren<QLabel*>()) {
                    seen << label->text();
                }
                aboutBoxes.push_back(seen);
                widget->findChild<QPushButton*>("1")->click();
            }
        }
    }
    QTimer m_timer;
};

class PseudoTerminal {
public:
    PseudoTerminal() {
        char name[256] = {};
        EXPECT_EQ(openpty(&m_master, &m_slave, name, nullptr, nullptr), 0);
        m_path = name;
    }
    ~PseudoTerminal() {
        close(m_master);
        close(m_slave);
    }
    const std::string& Path() const { return m_path; }
    speed_t Speed() const {
        termios settings{};
        tcgetattr(m_slave, &settings);
        return cfgetospeed(&settings);
    }
    void Send(std::uint8_t byte) const { EXPECT_EQ(write(m_master, &byte, 1), 1); }
    void Send(const std::vector<std::uint8_t>& bytes) const {
        EXPECT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void SetSpeed(speed_t speed) const {
        termios settings{};
        tcgetattr(m_slave, &settings);
        cfsetspeed(&settings, speed);
        tcsetattr(m_slave, TCSANOW, &settings);
    }
    int ReadByte() const {
        std::uint8_t byte = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (read(m_master, &byte, 1) == 1) {
                return byte;
            }
            Pump(5);
        }
        return -1;
    }
    void MakeNonBlocking() const { fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK); }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

QImage Picture(const platform::DibImage& image) {
    return QImage(image.Bits().data(), image.Width(), image.Height(), static_cast<qsizetype>(image.Stride()),
                  QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

QImage Shown(QWidget* control) {
    return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class MainWindowTest : public ::testing::Test {
protected:
    QComboBox& Combo() { return *qobject_cast<QComboBox*>(ControlOf(m_dialog, IDC_PORT_NAME)); }
    void Click(int id) { qobject_cast<QPushButton*>(ControlOf(m_dialog, id))->click(); }
    void OpenPort(const std::string& name) {
        Combo().lineEdit()->setText(QString::fromStdString(name));
        Click(IDC_OPEN_PORT);
    }
    bool ShowsBitmap(int controlId, int bitmapId) {
        return Shown(ControlOf(m_dialog, controlId)) == Picture(TessaryResources().LoadBitmapResource(bitmapId));
    }
    void SendKey(QObject* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    const bool m_applicationReady = (Application(), true); // before any widget, timer or pixmap
    Answerer m_answerer;
    CTessaryDlg m_dialog;
};

TEST_F(MainWindowTest, StartsWithCom2TenSortedPortsTheCrossAndTheBarePanel) {
    RunModal(m_dialog, [this] {
        QStringList items;
        for (int i = 0; i < Combo().count(); ++i) {
            items << Combo().itemText(i);
        }
        EXPECT_EQ(items, (QStringList{"\\\\.\\Com10", "Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8",
                                      "Com9"}));
        EXPECT_EQ(Combo().currentText(), "Com2");
        EXPECT_EQ(Combo().currentIndex(), 2);
        EXPECT_EQ(m_dialog.PortName(), u"Com2");
        EXPECT_EQ(ControlOf(m_dialog, IDC_STATUS)->size(), QSize(38, 36));
        EXPECT_TRUE(ShowsBitmap(IDC_STATUS, IDB_PORT_CLOSED));
        EXPECT_EQ(ControlOf(m_dialog, IDC_PANEL)->size(), QSize(529, 187));
        EXPECT_TRUE(ShowsBitmap(IDC_PANEL, CPanelRenderer::kPanelBitmapId));
        EXPECT_EQ(WindowOf(m_dialog)->windowTitle(), "Tessary");
    });
    EXPECT_TRUE(m_answerer.boxes.empty());
}

TEST_F(MainWindowTest, HiddenControlsStayHiddenAndFocusStartsOnOpenPort) {
    RunModal(m_dialog, [this] {
        for (const int id : {1, 2, IDC_TEST, IDC_TEST2, IDC_FRAME_LOG, IDC_END_SIM}) {
            EXPECT_TRUE(ControlOf(m_dialog, id)->isHidden()) << id;
        }
        for (const int id : {IDC_PANEL, IDC_OPEN_PORT, IDC_PORT_NAME, IDC_CONNECT_BEGIN, IDC_CLOSE_PORT, IDC_STATUS}) {
            EXPECT_TRUE(ControlOf(m_dialog, id)->isVisible()) << id;
        }
        EXPECT_EQ(WindowOf(m_dialog)->focusWidget(), ControlOf(m_dialog, IDC_OPEN_PORT));
        // Tab from Open Port walks the visible tab stops in template order and comes back.
        std::vector<int> order;
        QWidget* widget = ControlOf(m_dialog, IDC_OPEN_PORT);
        do {
            bool isId = false;
            const int id = widget->objectName().toInt(&isId);
            if (isId && widget->isVisible() && widget->focusPolicy() == Qt::StrongFocus) {
                order.push_back(id);
            }
            widget = widget->nextInFocusChain();
        } while (widget != ControlOf(m_dialog, IDC_OPEN_PORT) && order.size() < 10);
        EXPECT_EQ(order, (std::vector<int>{IDC_OPEN_PORT, IDC_PORT_NAME, IDC_CONNECT_BEGIN, IDC_CLOSE_PORT}));
    });
}

TEST_F(MainWindowTest, OpenPortFailuresShowTheirTextAndLeaveTheCross) {
    const auto file = std::filesystem::temp_directory_path() / ("h4-not-a-port-" + std::to_string(getpid()));
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    RunModal(m_dialog, [this, &file] {
        OpenPort("");
        OpenPort("/nonexistent/tessary-port");
        OpenPort(file.string());
        EXPECT_FALSE(m_dialog.IsPortOpen());
        EXPECT_TRUE(ShowsBitmap(IDC_STATUS, IDB_PORT_CLOSED));
    });
    std::filesystem::remove(file);
    ASSERT_EQ(m_answerer.boxes.size(), 3u);
    const char* const expected[] = {"Error Opening Com Port", "Error Opening Com Port", "Error: Comm Setup Error"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_answerer.boxes[i].text, expected[i]);
        EXPECT_EQ(m_answerer.boxes[i].title, QString::fromUtf16(kAppName));
        EXPECT_EQ(m_answerer.boxes[i].icon, QMessageBox::Warning);
    }
}

TEST_F(MainWindowTest, OpenPortOnAPseudoTerminalShowsTheCheckAndClosePortTheCross) {
    PseudoTerminal device;
    RunModal(m_dialog, [this, &device] {
        OpenPort(device.Path());
        EXPECT_TRUE(m_dialog.IsPortOpen());
        EXPECT_EQ(device.Speed(), B115200);
        EXPECT_EQ(ControlOf(m_dialog, IDC_STATUS)->size(), QSize(36, 37));
        EXPECT_TRUE(ShowsBitmap(IDC_STATUS, IDB_PORT_OPEN));
        EXPECT_EQ(Combo().currentText(), QString::fromStdString(device.Path())); // no list item begins with it
        OpenPort(device.Path());
        EXPECT_TRUE(m_dialog.IsPortOpen());
        Click(IDC_CLOSE_PORT);
        EXPECT_FALSE(m_dialog.IsPortOpen());
        EXPECT_TRUE(ShowsBitmap(IDC_STATUS, IDB_PORT_CLOSED));
        Click(IDC_CLOSE_PORT); // a second close only shows the cross again
        EXPECT_TRUE(ShowsBitmap(IDC_STATUS, IDB_PORT_CLOSED));
    });
    ASSERT_EQ(m_answerer.boxes.size(), 1u);
    EXPECT_EQ(m_answerer.boxes[0].text, "Port already open.  Close first.");
}

TEST_F(MainWindowTest, LowerCaseComNameOpensThroughItsLinkAndSelectsTheListItem) {
    PseudoTerminal device;
    const auto config = std::filesystem::temp_directory_path() / ("h4-config-" + std::to_string(getpid()));
    const auto ports = config / "tessary" / "ports";
    std::filesystem::create_directories(ports);
    std::filesystem::permissions(config / "tessary", std::filesystem::perms::owner_all);
    std::filesystem::permissions(ports, std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(device.Path(), ports / "com3");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    RunModal(m_dialog, [this] {
        OpenPort("com3");
        EXPECT_TRUE(m_dialog.IsPortOpen());
        EXPECT_EQ(Combo().currentText(), "Com3");
        EXPECT_EQ(m_dialog.PortName(), u"com3");
    });
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
    EXPECT_TRUE(m_answerer.boxes.empty());
}

TEST_F(MainWindowTest, ConnectWithoutAPortSaysOpenPortFirst) {
    RunModal(m_dialog, [this] { Click(IDC_CONNECT_BEGIN); });
    ASSERT_EQ(m_answerer.boxes.size(), 1u);
    EXPECT_EQ(m_answerer.boxes[0].text, "Open port first");
}

TEST_F(MainWindowTest, OnlyTimer102PollsTheDevice) {
    PseudoTerminal device;
    device.MakeNonBlocking();
    std::size_t boxesBeforeTimer102 = 0;
    RunModal(m_dialog, [this, &device, &boxesBeforeTimer102] {
        OpenPort(device.Path());
        Click(IDC_CONNECT_BEGIN);
        EXPECT_EQ(device.ReadByte(), 0xF5);
        Click(IDC_END_SIM); // stops timer 102: only the messages sent below reach the poller
        device.Send(0x5F);
        Pump(30);
        m_dialog.SendWindowMessage({platform::MessageKind::Timer, 7});
        Pump(30);
        boxesBeforeTimer102 = m_answerer.boxes.size();
        m_dialog.SendWindowMessage({platform::MessageKind::Timer, CCapturePoller::kTimerId});
    });
    EXPECT_EQ(boxesBeforeTimer102, 0u);
    ASSERT_EQ(m_answerer.boxes.size(), 1u);
    EXPECT_EQ(m_answerer.boxes[0].text, "Connected.");
}

TEST_F(MainWindowTest, SystemCommands16To31OpenTheAboutBox) {
    RunModal(m_dialog, [this] {
        for (const unsigned id : {15u, 16u, 31u, 32u}) {
            m_dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, id, 0});
        }
        EXPECT_TRUE(m_dialog.HasWindow());
    });
    ASSERT_EQ(m_answerer.aboutBoxes.size(), 2u);
    EXPECT_EQ(m_answerer.aboutBoxes[0].front(), "About Tessary");
    EXPECT_TRUE(m_answerer.aboutBoxes[0].contains("Tessary, Version 1.0"));
}

TEST_F(MainWindowTest, SystemMenuHoldsTheAboutItemOnceAfterClose) {
    RunModal(m_dialog, [this] {
        const auto* menu = m_dialog.GetSystemMenu();
        ASSERT_NE(menu, nullptr);
        // Items the program adds for its own windows come before: the menu still ends with About.
        const auto& items = menu->Items();
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(items.front().id, platform::kScClose);
        EXPECT_TRUE(items[items.size() - 2].IsSeparator());
        EXPECT_EQ(items.back().id, IDM_ABOUTBOX);
        EXPECT_EQ(items.back().text, u"&About Tessary...");
        EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& item) { return item.id == IDM_ABOUTBOX; }),
                  1);
    });
}

TEST_F(MainWindowTest, EnterInThePortBoxEndsWithOkEscapeWithCancel) {
    EXPECT_EQ(RunModal(m_dialog,
                       [this] {
                           Combo().lineEdit()->setText("Com7");
                           Combo().lineEdit()->setFocus();
                           SendKey(Combo().lineEdit(), Qt::Key_Return);
                       }),
              platform::kIdOk);
    EXPECT_EQ(m_dialog.PortName(), u"Com7");
    EXPECT_EQ(RunModal(m_dialog, [this] { SendKey(Combo().lineEdit(), Qt::Key_Escape); }), platform::kIdCancel);
    EXPECT_TRUE(m_answerer.boxes.empty());
}

TEST(MainWindowEnd, PortOpenAtTheEndGetsItsSettingsBack) {
    Application();
    PseudoTerminal device;
    const speed_t before = device.Speed();
    ASSERT_NE(before, B115200);
    {
        CTessaryDlg dialog;
        RunModal(dialog, [&dialog, &device] {
            auto* combo = qobject_cast<QComboBox*>(ControlOf(dialog, IDC_PORT_NAME));
            combo->lineEdit()->setText(QString::fromStdString(device.Path()));
            qobject_cast<QPushButton*>(ControlOf(dialog, IDC_OPEN_PORT))->click();
            EXPECT_TRUE(dialog.IsPortOpen());
            EXPECT_EQ(device.Speed(), B115200);
        });
    }
    EXPECT_EQ(device.Speed(), before);
}

TEST(FrameLog, KeepsTheMostRecentLinesDroppingWholeLinesFromTheFront) {
    Application();
    CTessaryDlg dialog;
    const auto lines = [&dialog] {
        const std::u16string& log = dialog.FrameLog();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), u'\n'));
    };
    const std::size_t most = CTessaryDlg::kFrameLogLines + CTessaryDlg::kFrameLogTrim;
    for (std::size_t i = 0; i < 3 * most; ++i) {
        const auto number = std::to_string(i);
        dialog.AppendFrameLog(std::u16string(number.begin(), number.end()) + u"\r\n");
        if (i % 250 == 0 || i + 1 == 3 * most) {
            ASSERT_GE(lines(), std::min(i + 1, CTessaryDlg::kFrameLogLines));
            ASSERT_LT(lines(), most);
        }
    }
    // The log ends with the newest line and starts with a whole line that followed on from it.
    const std::u16string& log = dialog.FrameLog();
    EXPECT_EQ(log.substr(log.size() - 7), u"32999\r\n");
    const std::size_t kept = lines();
    const auto first = std::to_string(3 * most - kept);
    EXPECT_EQ(log.substr(0, first.size() + 2), std::u16string(first.begin(), first.end()) + u"\r\n");
}

TEST(MinimisedIcon, CentredWithDivisionTruncatingTowardsZero) {
    EXPECT_EQ(MinimisedIconPosition(161, 30, 32, 32), (IconPosition{65, 0}));
    EXPECT_EQ(MinimisedIconPosition(160, 29, 32, 32), (IconPosition{64, -1}));
}

} // namespace

extern char** environ;

namespace {

std::size_t LogLines(const CTessaryDlg& dialog) {
    const auto& log = dialog.FrameLog();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), u'\n'));
}

// Lets the window run until the condition holds or ten seconds pass.
bool RunUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < end) {
        Pump(5);
    }
    return condition();
}

// The device acknowledges the start and turns the display on; "Connected." is answered.
void ConnectTo(MainWindowTest& test, CTessaryDlg& dialog, const PseudoTerminal& device) {
    static_cast<void>(test);
    qobject_cast<QPushButton*>(ControlOf(dialog, IDC_CONNECT_BEGIN))->click();
    EXPECT_EQ(device.ReadByte(), 0xF5);
    device.Send({0x5F, 0x00, 0x38, 0x00, 0x0C});
    EXPECT_TRUE(RunUntil([&dialog] { return LogLines(dialog) == 2; }));
}

} // namespace

TEST_F(MainWindowTest, ClosePortStopsARunningTimer) {
    PseudoTerminal device;
    RunModal(m_dialog, [this, &device] {
        OpenPort(device.Path());
        ConnectTo(*this, m_dialog, device);
        Click(IDC_CLOSE_PORT);
        OpenPort(device.Path()); // open again without a start: only a running timer would poll it
        ASSERT_TRUE(m_dialog.IsPortOpen());
        device.Send({0x02, 0x41, 0x02, 0x42});
        Pump(150);
        EXPECT_EQ(LogLines(m_dialog), 0u) << "no tick ran after \"Close Port\"";
    });
    EXPECT_EQ(m_answerer.boxes.size(), 1u);
}

TEST_F(MainWindowTest, CaptureGoesOnBehindTheAboutBox) {
    PseudoTerminal device;
    m_answerer.closeAboutBoxes = false;
    std::size_t linesBehindTheBox = 0;
    bool aboutWasOpen = false;
    RunModal(m_dialog, [&] {
        OpenPort(device.Path());
        ConnectTo(*this, m_dialog, device);
        QTimer::singleShot(0, [&] {
            QWidget* const about = QApplication::activeModalWidget();
            aboutWasOpen = about != nullptr && about->objectName() == QString::number(IDD_ABOUTBOX);
            device.Send({0x02, 0x41, 0x02, 0x42});
            RunUntil([this] { return LogLines(m_dialog) == 4; });
            linesBehindTheBox = LogLines(m_dialog);
            if (about != nullptr) {
                about->findChild<QPushButton*>("1")->click();
            }
        });
        m_dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, IDM_ABOUTBOX, 0});
    });
    EXPECT_TRUE(aboutWasOpen);
    EXPECT_EQ(linesBehindTheBox, 4u);
    EXPECT_EQ(m_dialog.Renderer().PanelImage().Pixel(40, 50), (platform::Rgb{0, 0, 0})) << "an A is drawn";
}

// SIGTERM, SIGINT and SIGHUP end the program the normal way, whatever box is open, and the loss
// of the display (the toolkit then exits on its own) still restores the port. The program runs as
// a child: this test binary again, running only EndingChild.
struct EndingCase {
    const char* name;
    int signal;      // 0: the child exits by itself, as the toolkit does when the display is lost
    const char* box; // what is open when the ending comes: "", "message" or "about"
};

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, RestoresThePortSettings) {
    PseudoTerminal device;
    device.SetSpeed(B9600);
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const std::string filter = "--gtest_filter=EndingChild.RunsUntilEnded";
    const std::string environment[] = {
        std::string("TESSARY_ENDING_PORT=") + device.Path(), "TESSARY_ENDING_READY=" + std::to_string(ready[1]),
        std::string("TESSARY_ENDING_BOX=") + GetParam().box,
        "TESSARY_ENDING_GO=" + std::to_string(GetParam().signal == 0 ? go[0] : -1), "QT_QPA_PLATFORM=offscreen"};
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        envp.push_back(*variable);
    }
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(ready[1]);
    close(go[0]);
    pollfd waitReady{ready[0], POLLIN, 0};
    char byte = 0;
    const bool childReady = poll(&waitReady, 1, 20000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    EXPECT_TRUE(childReady);
    EXPECT_EQ(device.Speed(), B115200) << "the child opened the port";
    if (GetParam().signal != 0) {
        kill(child, GetParam().signal);
    }
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 2000 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        usleep(10000);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    if (GetParam().signal != 0) {
        // (An exit from inside the toolkit may go on to trip over its teardown; the port is back first.)
        EXPECT_TRUE(WIFEXITED(status)) << "ended by its own hand, not killed";
    }
    EXPECT_EQ(device.Speed(), B9600) << "the old settings are back";
}

INSTANTIATE_TEST_SUITE_P(Cases, EndingTest,
                         ::testing::Values(EndingCase{"Terminate", SIGTERM, ""},
                                           EndingCase{"InterruptBehindAMessageBox", SIGINT, "message"},
                                           EndingCase{"HangUpBehindTheAboutBox", SIGHUP, "about"},
                                           EndingCase{"DisplayLost", 0, ""}),
                         [](const auto& test) { return std::string(test.param.name); });

// The child's side: opens the port, opens the box asked for, says it is ready, and waits.
TEST(EndingChild, RunsUntilEnded) {
    const char* const port = std::getenv("TESSARY_ENDING_PORT");
    if (port == nullptr) {
        GTEST_SKIP() << "runs only as the child of EndingTest";
    }
    Application();
    const int ready = std::atoi(std::getenv("TESSARY_ENDING_READY"));
    const std::string box = std::getenv("TESSARY_ENDING_BOX");
    const int go = std::atoi(std::getenv("TESSARY_ENDING_GO"));
    CTessaryDlg dialog;
    QTimer::singleShot(0, [&] {
        qobject_cast<QComboBox*>(ControlOf(dialog, IDC_PORT_NAME))->lineEdit()->setText(port);
        qobject_cast<QPushButton*>(ControlOf(dialog, IDC_OPEN_PORT))->click();
        if (go >= 0) {
            auto* const exitNow = new QSocketNotifier(go, QSocketNotifier::Read, WindowOf(dialog));
            QObject::connect(exitNow, &QSocketNotifier::activated, [] {
                std::exit(1); // what the toolkit does when the display connection is lost
            });
        }
        QTimer::singleShot(50, [&] { [[maybe_unused]] const ssize_t written = write(ready, "r", 1); });
        if (box == "message") {
            dialog.ShowMessage(u"still here");
        } else if (box == "about") {
            dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, IDM_ABOUTBOX, 0});
        }
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel); // runs until the ending ends it
}
