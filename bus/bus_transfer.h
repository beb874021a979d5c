#pragma once
// One transfer on the LCD bus: what the controller sees on RS, R/W and the data lines when a
// transfer completes. Every source of transfers (the capture link, recordings, the coming pin-level
// sources) produces these and every model and log takes them, so it sits below all of them.

#include <cstdint>
#include <optional>

struct BusTransfer {
    bool rs = false;        // false: instruction register, true: data register
    bool rw = false;        // false: write, true: read
    std::uint8_t value = 0; // the byte on the data lines

    bool operator==(const BusTransfer&) const = default;
};

// A transfer and, when its source knows it, the moment it completed: nanoseconds since the capture
// began, by the source's own clock. Pin-level sources and timed links know it; the capture device's
// frames carry none, and no one makes one up for them.
struct TimedTransfer {
    BusTransfer transfer{};
    std::optional<std::uint64_t> timeNs;

    bool operator==(const TimedTransfer&) const = default;
};
