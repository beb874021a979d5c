// A build without the simulated board (no simavr, or not Linux): --avr says so.
#include "app/board_session.h"

std::unique_ptr<IBoardSession> StartBoardSession(const CommandLineOptions& /*options*/,
                                                 std::function<void(const TimingFinding&)> /*onFinding*/,
                                                 std::string& error) {
    error = "--avr: this build of tessary has no simulated board (it needs Linux and simavr, libsimavr-dev)";
    return nullptr;
}
