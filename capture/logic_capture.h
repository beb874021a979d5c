#pragma once
// What a logic analyser's file says, whatever its format: the channels by the names the file gives
// them, each one's level when the capture starts, and every later change of level in time order.
// The readers fill it; the channel matching and the bus decoding read it.

#include <cstdint>
#include <string>
#include <vector>

struct LevelChange {
    std::uint64_t timeNs = 0; // since the file's time zero
    std::uint32_t channel = 0;
    bool level = false;
};

struct LogicCapture {
    std::string format;                 // "VCD", "sigrok session", "Saleae CSV"
    std::vector<std::string> channels;  // in the file's order
    std::vector<bool> initialLevels;    // one per channel, at startNs
    std::vector<LevelChange> changes;   // in time order, each one a real change of level
    std::uint64_t startNs = 0;          // the first sample's time
    std::uint64_t endNs = 0;            // the last sample's or change's time
    std::uint64_t samplePeriodNs = 0;   // the time between samples; 0 when the file has no period
    bool samplePeriodEstimated = false; // the period was read off the times, not stated by the file
    std::vector<std::string> notes;     // what the reader assumed, one line each
};

// Fills initialLevels and changes from levels set in any order of channels but in time order: the
// levels set at the first time are the initial ones, a level equal to the one before is no change,
// and a channel not set at the first time starts low.
class CCaptureBuilder {
public:
    explicit CCaptureBuilder(LogicCapture& capture) : m_capture(capture) {}

    // Channels are added before any level.
    std::uint32_t AddChannel(std::string name);
    // Times must not go back.
    void Set(std::uint64_t timeNs, std::uint32_t channel, bool level);
    // The capture ends at this time (the last sample, or the last time stamp).
    void End(std::uint64_t timeNs);

private:
    LogicCapture& m_capture;
    std::vector<bool> m_levels;
    bool m_started = false;
};

// The largest period every change time (since the start) is a whole multiple of: the sample period
// of a file that states none but was written from samples. 0 when nothing changes.
std::uint64_t CommonPeriodNs(const LogicCapture& capture);
