#pragma once
// The capture device's side of the frame format: bus cycles in, frame bytes out. It follows the
// interface width exactly as the receiver does, so the receiver groups the bytes the same way.

#include "bus/bus_transfer.h"
#include "bus/nibble_pairing.h"

#include <cstdint>
#include <vector>

class CFrameEncoder {
public:
    // Back to the 8-bit interface with nothing pending, as the receiver is at each start.
    void Restart();

    // One cycle on the bus: the RS and R/W lines and D7-D0 (a 4-bit host drives D7-D4 only).
    // With the 8-bit interface a cycle is a whole transfer; with the 4-bit one, two cycles are.
    void Cycle(bool rs, bool rw, std::uint8_t dataLines, std::vector<std::uint8_t>& out);

    // A whole transfer as the host makes it at the current width: one cycle, or two nibble cycles.
    void Transfer(const BusTransfer& transfer, std::vector<std::uint8_t>& out);

    bool IsEightBitInterface() const { return m_pairing.IsEightBit(); }
    // True between the two nibble cycles of a 4-bit transfer.
    bool HasPendingNibble() const { return m_pairing.HasPendingNibble(); }

private:
    // Pairs cycles exactly as the pin-level cycle assembler does, and as the receiver frames them.
    CNibblePairing m_pairing;
};

// The control byte of a frame: bit 0 R/W, bit 1 RS.
constexpr std::uint8_t ControlByte(bool rs, bool rw) {
    return static_cast<std::uint8_t>((rs ? 2U : 0U) | (rw ? 1U : 0U));
}
