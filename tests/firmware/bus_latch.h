#pragma once
// A transparent latch clocked by E between the LCD bus and the board (a 74HC573 or two, latch
// enable on E, outputs always on): while E is high its outputs follow the bus, at E's fall they
// keep the bus as it was until E rises again. E itself goes to the board directly.

#include "tests/firmware/simulated_board.h"

#include <cstdint>
#include <vector>

namespace tessary_test {

struct LatchTiming {
    std::uint64_t propagationNs = 20; // input to output while transparent, and enable to output
    std::uint64_t holdNs = 5;         // an input change this soon after E falls still gets through
};

// The changes the board's pins see when the host's changes (in time order) pass the latch.
std::vector<LineChange> ThroughLatch(const std::vector<LineChange>& hostChanges, const LatchTiming& timing = {});

} // namespace tessary_test
