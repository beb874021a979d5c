#pragma once
// A logic analyser's capture turned into what the program plays: the LCD's bus cycles found in the
// channels, the interface width and nibble phase settled (read off the data when the capture
// starts mid-session), the timing rules judged at the capture's resolution, and the cycles as a
// timed recording of frames that the replay device plays at the capture's own pace.

#include "bus/bus_transfer.h"
#include "bus/hd44780_timing.h"
#include "capture/logic_capture.h"
#include "link/recording_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImportOptions {
    std::string channels; // --channels, or empty to go by the names
    std::string layout;   // an I2C backpack's bit layout by name, or empty to find it
};

struct ImportResult {
    std::vector<std::uint8_t> recordingFile; // what --record writes
    Recording recording;                     // the same, as the replay device plays it
    // The transfers the recording makes, as the program will number them (an assumed start
    // included), each with its time in the capture.
    std::vector<TimedTransfer> transfers;
    // Transfers the program is given before the capture's own, for a capture that starts
    // mid-session: the width and a display that is on.
    std::size_t assumedTransfers = 0;
    std::vector<TimingFinding> findings; // numbered as transfers are
    std::string timingSummary;
    std::vector<std::string> notes; // what was read and assumed, one line each
};

// The transfers' times by index, as the transfer log takes them.
std::vector<std::uint64_t> TransferTimes(const ImportResult& result);

// False with a message saying why when the capture's channels cannot be matched or hold no cycle.
bool ImportCapture(const LogicCapture& capture, const ImportOptions& options, ImportResult& result, std::string& error);
