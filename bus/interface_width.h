#pragma once
// The interface width that whoever puts transfers together from the bus must follow: 8 bits at
// each start (the controller's reset), then what the DL bit of the last written function set
// says, from the next transfer on. Reads, data and every other instruction leave it as it is.
// The device encodes by it, the receiver frames by it, and a 4-bit host's nibbles pair by it.

#include "bus/bus_transfer.h"
#include "bus/hd44780.h"

class CInterfaceWidth {
public:
    CInterfaceWidth() = default;
    // For a receiver that must agree with a model whose width was not started yet.
    explicit CInterfaceWidth(bool eightBit) : m_eightBit(eightBit) {}

    void Restart() { m_eightBit = true; }

    void Follow(const BusTransfer& transfer) {
        const hd44780::Instruction instruction = hd44780::Decode(transfer);
        if (instruction.kind == hd44780::Kind::FunctionSet) {
            m_eightBit = instruction.EightBit();
        }
    }

    bool IsEightBit() const { return m_eightBit; }

private:
    bool m_eightBit = true;
};
