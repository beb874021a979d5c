#pragma once
// The frame in which the capture device reports one LCD bus transfer, and its decoder.

#include "bus/bus_transfer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// One log line, held in place so that formatting allocates nothing.
struct FrameLogLine {
    static constexpr std::size_t kCapacity = 27; // a 4-bit frame's line, CR LF included
    std::array<char16_t, kCapacity> units{};
    std::size_t size = 0;
    std::u16string_view View() const { return {units.data(), size}; }
};

// Stateless: every operation is a pure function of the frame bytes and the interface width.
class CBusFrameDecoder {
public:
    static constexpr std::size_t kMaxFrameSize = 4;

    // 2 for the 8-bit interface, 4 for the 4-bit one. Inline: the framer asks for every frame.
    static constexpr std::size_t FrameSize(bool eightBitInterface) { return eightBitInterface ? 2 : 4; }

    // frame holds at least FrameSize(eightBitInterface) bytes.
    static BusTransfer Decode(std::span<const std::uint8_t> frame, bool eightBitInterface);

    // The frame as one hex log line, CR LF included ("0: 02, 1: 41\r\n").
    static FrameLogLine FormatLogLine(std::span<const std::uint8_t> frame, bool eightBitInterface);
};
