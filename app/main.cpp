// The command line is read here, before the toolkit starts, so that --help and usage errors need
// no display; the toolkit itself is given only the program's own file name.
#include "app/command_line.h"
#include "app/tessary_app.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#endif

namespace {

#ifndef _WIN32

// Written by the signal handler, read by the window thread: the one safe road out of a handler.
std::array<int, 2> g_signalPipe = {-1, -1};

void OnEndSignal(int) {
    const char signalled = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &signalled, 1);
}

// Ctrl+C, SIGTERM (as `timeout` sends) and SIGHUP end the run as its end time would: the window's
// loop stops, the outputs are written and a recording is completed when the port closes.
class EndOnSignals {
public:
    EndOnSignals() {
        if (pipe2(g_signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        m_notifier.emplace(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&*m_notifier, &QSocketNotifier::activated, [] { QCoreApplication::exit(0); });
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, OnEndSignal);
        }
    }

private:
    std::optional<QSocketNotifier> m_notifier;
};

// Before the toolkit picks its platform.
void UseOffscreenPlatform() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}
#else
// The console's Ctrl+C ends the process as before, and windows stay off screen only under the Qt
// build: the Win32 build has no counterpart of either yet.
struct EndOnSignals {};
void UseOffscreenPlatform() {}
#endif

// On Linux a window needs a display server; without one the toolkit would abort with its own message.
bool DisplayMissing() {
#ifdef __linux__
    const auto unset = [](const char* name) {
        const char* const value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    return unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM");
#else
    return false;
#endif
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(args);
    if (line.action == CommandLine::Action::ShowHelp) {
        std::fputs(CommandLineHelp().data(), stdout);
        return line.ExitCode();
    }
    if (line.action == CommandLine::Action::Fail) {
        std::fprintf(stderr, "tessary: %s\nTry 'tessary --help'.\n", line.error.c_str());
        return line.ExitCode();
    }
    std::string error;
    if (!CheckCommandLineFiles(line.options, error)) {
        std::fprintf(stderr, "tessary: %s\n", error.c_str());
        return CommandLine::kExitFailure;
    }
    if (line.options.headless) {
        UseOffscreenPlatform();
    } else if (DisplayMissing()) {
        std::fputs("tessary: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                   "--headless runs without one\n",
                   stderr);
        return CommandLine::kExitFailure;
    }
    CTessaryApp application(argv[0], line.options);
    const EndOnSignals endOnSignals;
    application.Run();
    return application.ExitCode();
}
