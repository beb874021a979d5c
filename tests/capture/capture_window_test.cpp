// "Open Capture..." on the real main window, offscreen: the file dialog answered with a capture
// made here, the glass it shows, the box about a mid-session start, and a box for a bad file.
#include "app/capture_keeper.h"
#include "app/tessary_dlg.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/capture/pin_host.h"
#include "tests/capture/session_zip.h"
#include "tests/framework/test_application.h"
#include "tests/keep/keep_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

using namespace capture_test;
using namespace tessary_test;
using keep_test::ScratchFolder;

// Answers the open dialog with a file name and closes message boxes, keeping their texts.
class Answerer {
public:
    Answerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Scan(); });
        m_timer.start(5);
    }
    std::string fileName;
    std::vector<std::string> boxes;

private:
    void Scan() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && !fileName.empty()) {
                dialog->selectFile(QString::fromStdString(fileName));
                fileName.clear();
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                boxes.push_back(box->text().toStdString());
                box->button(QMessageBox::Ok)->click();
            }
        }
    }
    QTimer m_timer;
};

CPinTimeline FourBitSession(const std::string& top, const std::string& bottom) {
    CPinTimeline timeline({"RS", "RW", "E", "D4", "D5", "D6", "D7"});
    CParallelHost host(timeline, {0, 1, 2, {3, 4, 5, 6}});
    host.Initialise();
    host.Write(false, 0x80);
    host.Text(top);
    host.Write(false, 0xC0);
    host.Text(bottom);
    return timeline;
}

class CaptureWindowTest : public ::testing::Test {
protected:
    void OpenCapture(const std::string& path) {
        m_answerer.fileName = path;
        m_dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, CCaptureKeeper::kIdOpenCapture, 0});
    }

    const bool m_applicationReady = (Application(), true);
    ScratchFolder m_scratch;
    Answerer m_answerer;
    CTessaryDlg m_dialog;
};

TEST_F(CaptureWindowTest, OpenCaptureShowsTheGlassOfASigrokSession) {
    const std::string path = m_scratch.Write(
        "four.sr", MakeZip({{"metadata", Bytes(SessionMetadata({"RS", "RW", "E", "D4", "D5", "D6", "D7"}, "1 MHz"))},
                            {"logic-1-1", ToSamples(FourBitSession("Open Capture", "sigrok"), 1000)}}));
    const platform::DibImage expected = keep_test::ExpectedPanel("Open Capture", "sigrok");
    RunModal(m_dialog, [&] {
        OpenCapture(path);
        EXPECT_TRUE(m_dialog.IsPortOpen());
        EXPECT_TRUE(PumpUntil([&] { return m_dialog.Renderer().PanelImage() == expected; }));
    });
    EXPECT_EQ(m_answerer.boxes, std::vector<std::string>{"Connected."});
}

TEST_F(CaptureWindowTest, AMidSessionCaptureSaysWhatWasAssumed) {
    const CPinTimeline timeline = FourBitSession("assumed", "4-bit");
    const std::string path = m_scratch.Write("mid.vcd", Bytes(ToVcd(timeline, timeline.Now() - 20 * 52'000)));
    RunModal(m_dialog, [&] {
        OpenCapture(path);
        EXPECT_TRUE(PumpUntil([&] { return m_answerer.boxes.size() == 2; }));
        // The last 20 cycles: "umed" of the first row (at the address the assumed start leaves, 0),
        // the second row's address, and all of the second row.
        EXPECT_TRUE(PumpUntil([&] { return m_dialog.Keeper().ScreenText() == "umed\n4-bit\n"; }))
            << m_dialog.Keeper().ScreenText();
    });
    ASSERT_EQ(m_answerer.boxes.size(), 2U);
    EXPECT_NE(m_answerer.boxes[0].find("the capture starts mid-session"), std::string::npos) << m_answerer.boxes[0];
    EXPECT_EQ(m_answerer.boxes[1], "Connected.");
}

// The transfer log shows the capture's own times, and its Timing column the write the host made
// while the controller was still clearing the display; both again after a second start.
TEST_F(CaptureWindowTest, TheTransferLogShowsTheCapturesTimesAndFindings) {
    CPinTimeline timeline({"RS", "RW", "E", "D4", "D5", "D6", "D7"});
    CParallelHost host(timeline, {0, 1, 2, {3, 4, 5, 6}});
    host.Initialise();
    host.Write(false, 0x01); // clear display: busy for 1.52 ms
    host.Text("A");          // 52 us later
    const std::string path = m_scratch.Write("busy.vcd", Bytes(ToVcd(timeline)));
    const std::uint64_t lastFallNs = timeline.Now() - 50'000;
    const CTransferLog& log = m_dialog.Keeper().TransferLog();
    RunModal(m_dialog, [&] {
        OpenCapture(path);
        for (int start = 0; start < 2; ++start) {
            if (start == 1) {
                qobject_cast<QPushButton*>(platform::qt::ControlOf(m_dialog, IDC_CONNECT_BEGIN))->click();
            }
            ASSERT_TRUE(PumpUntil([&] { return log.Total() == 11; })) << log.Total();
            const std::uint64_t last = log.Total() - 1;
            EXPECT_EQ(log.At(last).nanoseconds, static_cast<std::int64_t>(lastFallNs));
            EXPECT_EQ(log.At(0).nanoseconds, 20'002'000) << "the first E fall of the initialisation";
            EXPECT_NE(m_dialog.TimingMarks().Text(last).find("transfer while busy"), std::string::npos)
                << m_dialog.TimingMarks().Text(last);
            EXPECT_EQ(m_dialog.TimingMarks().Text(last - 1), "");
        }
    });
}

TEST_F(CaptureWindowTest, ABadFileGetsABoxAndLeavesThePortClosed) {
    const std::string path = m_scratch.Write("unnamed.csv", Bytes("Time [s],Channel 0\n0.0,1\n"));
    RunModal(m_dialog, [&] { OpenCapture(path); });
    EXPECT_FALSE(m_dialog.IsPortOpen());
    ASSERT_EQ(m_answerer.boxes.size(), 1U);
    EXPECT_EQ(m_answerer.boxes[0], "Could not open the capture " + path +
                                       ": no channel for RS, E, D4, D5, D6, D7 among the names; the file has 0 "
                                       "\"Channel 0\" (give them with --channels rs=N,e=N,d4=N,d5=N,d6=N,d7=N or "
                                       "sda=N,scl=N)");
}

} // namespace
