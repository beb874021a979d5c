#pragma once
// One transfer on the LCD bus: what the controller sees on RS, R/W and the data lines when a
// transfer completes. Every source of transfers (the capture link, recordings, the coming pin-level
// sources) produces these and every model and log takes them, so it sits below all of them.

#include <cstdint>

struct BusTransfer {
    bool rs = false;        // false: instruction register, true: data register
    bool rw = false;        // false: write, true: read
    std::uint8_t value = 0; // the byte on the data lines

    bool operator==(const BusTransfer&) const = default;
};
