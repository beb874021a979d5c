// The live road end to end: tessary-device plays a long 8-bit session on a pseudo-terminal, the real
// main window opens it, connects and polls on the offscreen platform. Prints
//  - the CPU this process spends per second of input at the line rate, as a fraction of one core
//    (the device process is not counted),
//  - the same on the timed link at its full rate (1,000,000 baud, the device sending as fast as
//    that line carries), with the transfers a second it carried, and
//  - how fast a recorded session sent with --fast drains, as a multiple of the line rate, and
//  - how long a byte written at the line's pace waits until a tick of the window's timer (every
//    10 ms) takes it from the port: median and 90th percentile.
// It measures; it asserts nothing about time.
#include "app/capture_keeper.h"
#include "app/tessary_dlg.h"
#include "link/capture_poller.h"
#include "link/serial_port.h"
#include "platform/framework/win_app.h"
#include "platform/qt/dialog_window.h"
#include "res/dialogs/dialog_templates.h"
#include "tests/support/device_process.h"

#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// Types the port's path, opens it, asks for the timed link if wanted, and connects.
void OpenAndConnect(CTessaryDlg& dialog, const std::string& path, bool timed) {
    auto* const combo = qobject_cast<QComboBox*>(platform::qt::ControlOf(dialog, IDC_PORT_NAME));
    combo->lineEdit()->setText(QString::fromStdString(path));
    qobject_cast<QPushButton*>(platform::qt::ControlOf(dialog, IDC_OPEN_PORT))->click();
    if (timed) {
        dialog.SendWindowMessage({platform::MessageKind::SysCommand, 0, CCaptureKeeper::kIdTimedLink, 0});
    }
    qobject_cast<QPushButton*>(platform::qt::ControlOf(dialog, IDC_CONNECT_BEGIN))->click();
}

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
        OpenAndConnect(dialog, device.Path(), timed);
        watch.start(fast ? 5 : 20);
    });
    dialog.DoModal();
    return run;
}

// A writer thread puts one byte on a pseudo-terminal every 87 us (115,200 baud), noting when; the
// port is read only at ticks of the window's period, as the poller reads it.
struct Latency {
    double medianMs = 0;
    double p90Ms = 0;
};

void WriteAtLinePace(int master, std::vector<Clock::time_point>& written) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < written.size(); ++i) {
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(static_cast<long long>(
                                                  static_cast<double>(i) * 1e9 / kLineBytesPerSecond)));
        written[i] = Clock::now();
        const std::uint8_t byte = 0x55;
        [[maybe_unused]] const ssize_t put = write(master, &byte, 1);
    }
}

Latency MeasureLatency(double seconds) {
    int master = -1;
    int slave = -1;
    std::array<char, 128> name{};
    if (openpty(&master, &slave, name.data(), nullptr, nullptr) != 0) {
        return {};
    }
    CSerialPort port;
    const std::string path = name.data();
    port.Open(std::u16string(path.begin(), path.end()));
    const auto count = static_cast<std::size_t>(seconds * kLineBytesPerSecond);
    std::vector<Clock::time_point> written(count);
    std::thread writer([&] { WriteAtLinePace(master, written); });
    std::vector<double> delays;
    std::array<std::uint8_t, 4096> chunk{};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds + 0.5);
    while (delays.size() < count && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(CCapturePoller::kTimerPeriodMs));
        const std::uint32_t got =
            port.Read(std::span(chunk).first(std::min<std::size_t>(port.BytesWaiting(), chunk.size())));
        const auto now = Clock::now();
        for (std::uint32_t i = 0; i < got && delays.size() < count; ++i) {
            delays.push_back(std::chrono::duration<double, std::milli>(now - written[delays.size()]).count());
        }
    }
    writer.join();
    port.Close();
    close(master);
    close(slave);
    if (delays.empty()) {
        return {};
    }
    std::sort(delays.begin(), delays.end());
    return {delays[delays.size() / 2], delays[delays.size() * 9 / 10]};
}

// The timed link at its full rate, as long as the line-rate session runs.
bool RunTimed(double seconds) {
    const auto rewrites = static_cast<std::size_t>(seconds * kTimedTransfersPerSecond / 17);
    const Session session = MakeSession(rewrites);
    const Run timed = RunSession(session, false, true);
    std::printf(
        "live/timed-rate: %zu transfers in %.2f s of input (%.0f a second), %.3f s CPU: %.1f %% of one core%s\n",
        session.frames, timed.wallSeconds, static_cast<double>(session.frames) / timed.wallSeconds, timed.cpuSeconds,
        100 * timed.cpuSeconds / timed.wallSeconds, timed.complete ? "" : " (INCOMPLETE)");
    return timed.complete;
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

    const bool timedComplete = RunTimed(lineRateSeconds);

    const Session recorded = MakeSession(drainRewrites);
    const Run drained = RunSession(recorded, true);
    const double bytesPerSecond = static_cast<double>(recorded.frames) * 2 / drained.wallSeconds;
    std::printf("live/drain: %zu frames in %.2f s: %.1f x the line rate, %.1f %% of one core%s\n", recorded.frames,
                drained.wallSeconds, bytesPerSecond / kLineBytesPerSecond,
                100 * drained.cpuSeconds / drained.wallSeconds, drained.complete ? "" : " (INCOMPLETE)");
    const Latency latency = MeasureLatency(lineRateSeconds);
    std::printf("live/latency: a byte waits %.1f ms (median), %.1f ms (90th percentile) until a tick takes it\n",
                latency.medianMs, latency.p90Ms);
    return atLineRate.complete && timedComplete && drained.complete ? 0 : 1;
}
