#pragma once
// The parallel bus's lines and one change of one of them, as a pin-level source reports it: the
// simulated board's pin callbacks, a logic analyser's samples, an expander's output byte.

#include <cstddef>
#include <cstdint>

enum class BusLine : std::uint8_t { RS, RW, E, D0, D1, D2, D3, D4, D5, D6, D7 };
inline constexpr std::size_t kBusLineCount = 11;

// D0 + bit: the line of data bit 0-7.
constexpr BusLine DataLine(unsigned bit) {
    return static_cast<BusLine>(static_cast<unsigned>(BusLine::D0) + (bit & 7U));
}

constexpr bool IsDataLine(BusLine line) {
    return line >= BusLine::D0;
}

// The data bit a data line carries (0 for D0 ... 7 for D7).
constexpr unsigned DataBit(BusLine line) {
    return static_cast<unsigned>(line) - static_cast<unsigned>(BusLine::D0);
}

struct LineChange {
    std::uint64_t timeNs = 0; // since the source began, by its own clock
    BusLine line = BusLine::E;
    bool level = false;

    bool operator==(const LineChange&) const = default;
};
