// The live road end to end: tessary-device plays a long 8-bit session on a pseudo-terminal, the real
// main window opens it, connects and polls on the offscreen platform. Prints
//  - the CPU this process spends per second of input at the line rate, as a fraction of one core
//    (the device process is not counted),
//  - the same on the timed link at its full rate (1,000,000 baud, the device sending as fast as
//    that line carries), with the transfers a second it carried, and
//  - how fast a recorded session sent with --fast drains, as a multiple of the line rate.
// It measures; it asserts nothing about time.
#include "app/capture_keeper.h"
#include "app/tessary_dlg.h"
#include "platform/framework/win_app.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/support/device_process.h"

#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kLineBytesPerSecond = 11520.0; // 115200 baud, 10 bits a byte
// What tessary-device's timed frames carry at 1,000,000 baud with every delta 0: 32 transfers of 2
// bytes in a frame of 72.
constexpr double kTimedTransfersPerSecond = 100000.0 / 72 * 32;

class BenchApplication : public platform::CWinApp {
public:
    explicit BenchApplication(const char* path) : CWinApp(path) {}

protected:
    bool InitInstance() override { return false; } // the bench runs its dialogs itself
};

// A busy 8-bit host: line 1 rewritten with a counter, again and again, then "END" on line 2.
struct Session {
    std::string script;
    std::size_t frames = 0;
};

Session MakeSession(std::size_t rewrites) {
    Session session{"instruction 0x38\ninstruction 0x0C\ninstruction 0x06\n", 3};
    for (std::size_t i = 0; i < rewrites; ++i) {
        const std::string count = std::to_string(10000000000 + i); // 16 characters with "frame "
        session.script += "instruction 0x80\ntext \"frame " + count.substr(count.size() - 10) + "\"\n";
        session.frames += 17;
    }
    session.script += "instruction 0xC0\ntext \"END\"\n";
    session.frames += 4;
    return session;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage); // every thread of this process, no child
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    bool complete = false;
};

// Opens the device's terminal, connects, closes "Connected." at once and measures from then until
// line 2 shows "END".
Run RunSession(const Session& session, bool fast, bool timed = false) {
    const tessary_test::CScriptedDevice device(session.script, fast);
    if (device.Path().empty()) {
        return {}; // the device did not start: an incomplete run
    }
    CTessaryDlg dialog;
    Run run;
    Clock::time_point start;
    double cpuStart = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(600);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* const box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible()) {
                box->button(QMessageBox::Ok)->click();
                start = Clock::now();
                cpuStart = CpuSeconds();
                return;
            }
        }
        const bool ended = dialog.FrameLog().ends_with(u"0: 02, 1: 44\r\n");
        if (ended || Clock::now() > deadline) {
            run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            run.cpuSeconds = CpuSeconds() - cpuStart;
            run.complete = ended;
            dialog.EndDialog(platform::kIdCancel);
        }
    });
    QTimer::singleShot(0, [&] {
        auto* const combo = qobject_cast<QComboBox*>(platform::qt::ControlOf(dialog, IDC_PORT_NAME));
        combo->lineEdit()->setText(QString::fromStdString(device.Path()));
        if (timed) {
            dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, CCaptureKeeper::kIdTimedLink, 0});
        }
        qobject_cast<QPushButton*>(platform::qt::ControlOf(dialog, IDC_OPEN_PORT))->click();
        qobject_cast<QPushButton*>(platform::qt::ControlOf(dialog, IDC_CONNECT_BEGIN))->click();
        watch.start(fast ? 5 : 20);
    });
    dialog.DoModal();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    double lineRateSeconds = 5;
    std::size_t drainRewrites = 12000;
    for (int i = 1; i + 1 < argc; ++i) { // anything else (such as --benchmark_min_time) is ignored
        if (std::strcmp(argv[i], "--seconds") == 0) {
            lineRateSeconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--drain-rewrites") == 0) {
            drainRewrites = static_cast<std::size_t>(std::atol(argv[i + 1]));
        }
    }
    BenchApplication application(argv[0]);
    application.Run();

    const auto lineRewrites = static_cast<std::size_t>(lineRateSeconds * kLineBytesPerSecond / 2 / 17);
    const Session paced = MakeSession(lineRewrites);
    const Run atLineRate = RunSession(paced, false);
    std::printf("live/line-rate: %zu frames in %.2f s of input, %.3f s CPU: %.1f %% of one core%s\n", paced.frames,
                atLineRate.wallSeconds, atLineRate.cpuSeconds, 100 * atLineRate.cpuSeconds / atLineRate.wallSeconds,
                atLineRate.complete ? "" : " (INCOMPLETE)");

    const auto timedRewrites = static_cast<std::size_t>(lineRateSeconds * kTimedTransfersPerSecond / 17);
    const Session timedSession = MakeSession(timedRewrites);
    const Run timed = RunSession(timedSession, false, true);
    std::printf("live/timed-rate: %zu transfers in %.2f s of input (%.0f a second), %.3f s CPU: %.1f %% of one core%s\n",
                timedSession.frames, timed.wallSeconds, static_cast<double>(timedSession.frames) / timed.wallSeconds,
                timed.cpuSeconds, 100 * timed.cpuSeconds / timed.wallSeconds, timed.complete ? "" : " (INCOMPLETE)");

    const Session recorded = MakeSession(drainRewrites);
    const Run drained = RunSession(recorded, true);
    const double bytesPerSecond = static_cast<double>(recorded.frames) * 2 / drained.wallSeconds;
    std::printf("live/drain: %zu frames in %.2f s: %.1f x the line rate, %.1f %% of one core%s\n", recorded.frames,
                drained.wallSeconds, bytesPerSecond / kLineBytesPerSecond,
                100 * drained.cpuSeconds / drained.wallSeconds, drained.complete ? "" : " (INCOMPLETE)");
    return atLineRate.complete && timed.complete && drained.complete ? 0 : 1;
}
