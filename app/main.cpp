// The command line is read here, before the toolkit starts, so that --help and usage errors need
// no display; the toolkit itself is given only the program's own file name.
#include "app/command_line.h"
#include "app/tessary_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(args);
    if (line.action == CommandLine::Action::ShowHelp) {
        std::fputs(CommandLineHelp().data(), stdout);
        return line.ExitCode();
    }
    std::string error;
    if (line.action == CommandLine::Action::Fail) {
        std::fprintf(stderr, "tessary: %s\nTry 'tessary --help'.\n", line.error.c_str());
        return line.ExitCode();
    }
    if (!CheckCommandLineFiles(line.options, error)) {
        std::fprintf(stderr, "tessary: %s\n", error.c_str());
        return CommandLine::kExitFailure;
    }
    if (line.options.headless) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1); // before the toolkit picks its platform
    }
    CTessaryApp application(argv[0], line.options);
    application.Run();
    return application.ExitCode();
}
