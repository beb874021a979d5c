#pragma once
// tessary-device --avr: the simulated board as the device on the pseudo-terminal.

#include <cstdint>
#include <optional>
#include <string>

struct BoardOptions {
    std::string firmware; // --avr
    std::string lcd;      // --lcd
    std::string mcu;      // --mcu
    std::optional<std::uint32_t> clockHz;
    std::string uart; // --uart PATH; standard output otherwise
    bool fast = false;
};

// What is wrong with the board's options, checked before anything starts; empty when nothing is.
std::string CheckBoardOptions(const BoardOptions& options);

// Runs the board until a signal arrives on signalFd; comNumber, if not 0, links the terminal as
// that COM name. The process's exit status.
int RunBoardDevice(const BoardOptions& options, int signalFd, unsigned comNumber);
