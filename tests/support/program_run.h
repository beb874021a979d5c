#pragma once
// Runs one of our programs as a shell would, to its end, for the tests that check a whole run:
// its exit code and what it wrote to standard output and standard error.

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tessary_test {

struct ProgramOutcome {
    int exitCode = -1; // 128 + the signal when a signal ended it
    std::string out;
    std::string err;
};

struct ProgramRunOptions {
    // The environment of a CI job: no display and no desktop session, which the program must not need.
    bool withoutDisplay = true;
    // Called once the program has started, with its process id.
    std::function<void(pid_t)> whileRunning;
};

// args[0] is the program's path. Output is caught in files of the folder; a program that has not
// ended after a minute is killed and the test fails.
ProgramOutcome RunProgram(const std::string& folder, std::vector<std::string> args,
                          const ProgramRunOptions& options = {});

// The lines of a text that begin with one of the prefixes, each with its newline: the program's
// own messages, without what the toolkit may print about the environment it finds.
std::string LinesStartingWith(const std::string& text, std::initializer_list<std::string_view> prefixes);

std::string FileText(const std::string& path);

} // namespace tessary_test
