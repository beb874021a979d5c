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

// A 4-bit sigrok session, an 8-bit VCD, a Saleae CSV export and an I2C backpack's capture, each
// opened from the menu in turn, show their glass to the pixel.
TEST_F(CaptureWindowTest, OpenCaptureShowsTheGlassOfEachFormat) {
    const std::vector<std::string> fourBit = {"RS", "RW", "E", "D4", "D5", "D6", "D7"};
    CPinTimeline eightBit({"RS", "RW", "E", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"});
    CParallelHost eightBitHost(eightBit, {0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}});
    eightBitHost.Initialise();
    eightBitHost.Text("VCD, 8 bits");
    CPinTimeline i2c({"SDA", "SCL"});
    CI2cHost i2cHost(i2c, 0x3F);
    i2cHost.Initialise();
    i2cHost.Text("I2C at 0x3F");
    const struct {
        std::string file;
        std::string top;
        std::string bottom;
    } cases[] = {
        {m_scratch.Write("four.sr",
                         MakeZip({{"metadata", Bytes(SessionMetadata(fourBit, "1 MHz"))},
                                  {"logic-1-1", ToSamples(FourBitSession("Open Capture", "sigrok"), 1000)}})),
         "Open Capture", "sigrok"},
        {m_scratch.Write("eight.vcd", Bytes(ToVcd(eightBit))), "VCD, 8 bits", ""},
        {m_scratch.Write("export.csv", Bytes(ToSaleaeCsv(FourBitSession("Saleae", "Logic 2")))), "Saleae", "Logic 2"},
        {m_scratch.Write("i2c.vcd", Bytes(ToVcd(i2c))), "I2C at 0x3F", ""},
    };
    RunModal(m_dialog, [&] {
        for (const auto& c : cases) {
            const platform::DibImage expected = keep_test::ExpectedPanel(c.top, c.bottom);
            OpenCapture(c.file);
            EXPECT_TRUE(m_dialog.IsPortOpen()) << c.file;
            EXPECT_TRUE(PumpUntil([&] { return m_dialog.Renderer().PanelImage() == expected; })) << c.file;
        }
    });
    // The window says "Connected." at its first handshake only, as it does for ports.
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

// tessary --import in the window: the capture plays, and a box says what its mid-session start
// assumed; with --no-box neither that box nor "Connected." shows.
TEST_F(CaptureWindowTest, TheCommandLinesImportInTheWindow) {
    const CPinTimeline timeline = FourBitSession("command", "line");
    const std::string path = m_scratch.Write("mid.csv", Bytes(ToSaleaeCsv(timeline, timeline.Now() - 12 * 52'000)));
    for (const bool noBox : {false, true}) {
        SCOPED_TRACE(noBox ? "--no-box" : "with boxes");
        m_answerer.boxes.clear();
        CommandLineOptions options;
        options.import = path;
        options.noBox = noBox;
        CTessaryDlg dialog;
        dialog.Keeper().SetOptions(options);
        RunModal(dialog, [&] {
            // The last 12 cycles: the first row's "d", the second row's address, "line".
            EXPECT_TRUE(PumpUntil([&] { return dialog.Keeper().ScreenText() == "d\nline\n"; }))
                << dialog.Keeper().ScreenText();
        });
        EXPECT_EQ(dialog.Keeper().OnExit(), 0);
        if (noBox) {
            EXPECT_TRUE(m_answerer.boxes.empty());
            continue;
        }
        ASSERT_EQ(m_answerer.boxes.size(), 2U);
        const bool notesFirst = m_answerer.boxes[0] != "Connected.";
        EXPECT_NE(m_answerer.boxes[notesFirst ? 0 : 1].find("the capture starts mid-session"), std::string::npos);
        EXPECT_EQ(m_answerer.boxes[notesFirst ? 1 : 0], "Connected.");
    }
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
