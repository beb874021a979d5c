#pragma once
// The simulated board that --avr runs, as the capture device the window connects to: in step
// with the wall clock in the window, as fast as it can and until --for's simulated time in a
// headless run. Built only where the simulated board is (Linux with simavr).

#include "app/command_line.h"
#include "bus/hd44780_timing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the session asks of the board.
class IBoardSession {
public:
    virtual ~IBoardSession() = default;
    // The terminal the port opens.
    virtual const std::string& Path() const = 0;
    // The board has reached its end (or stopped) and every frame it made is on the line.
    virtual bool Done() const = 0;
    // Transfers the board made since the last start.
    virtual std::uint64_t Transfers() const = 0;
    // Writes what went wrong and the timing findings to standard error; false when the run fails
    // for them (a firmware that stopped or never touched the LCD; with checkTiming, any finding).
    virtual bool Report(bool checkTiming) const = 0;
};

// Loads the firmware and starts the board's terminal; nullptr with the reason in error (also in a
// build without the simulated board). onFinding hears each timing finding, from the board's thread.
std::unique_ptr<IBoardSession> StartBoardSession(const CommandLineOptions& options,
                                                 std::function<void(const TimingFinding&)> onFinding,
                                                 std::string& error);
