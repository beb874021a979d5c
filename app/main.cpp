// The command line is read here, before the toolkit starts, so that --help and usage errors need
// no display; the toolkit itself is given only the program's own file name. The application object
// keeps a headless run off screen and ends the run on Ctrl+C (SIGINT, SIGTERM and SIGHUP; on
// Windows the console's Ctrl+C, Ctrl+Break and close) as its end time would.
#include "app/command_line.h"
#include "app/tessary_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
    platform::ConnectStandardStreams();
    // UTF-8 on every platform: file names outside the ANSI code page reach the files on Windows.
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    const CommandLine line = ParseCommandLine(args);
    if (line.action == CommandLine::Action::ShowHelp) {
        std::fputs(CommandLineHelp().data(), stdout);
        return line.ExitCode();
    }
    if (line.action == CommandLine::Action::ShowVersion) {
        std::fputs(CommandLineVersion("tessary", TESSARY_VERSION).c_str(), stdout);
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
    if (!line.options.headless && DisplayMissing()) {
        std::fputs("tessary: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                   "--headless runs without one\n",
                   stderr);
        return CommandLine::kExitFailure;
    }
    CTessaryApp application(argv[0], line.options);
    application.Run();
    return application.ExitCode();
}
