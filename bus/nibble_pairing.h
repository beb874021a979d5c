#pragma once
// Bus cycles -> transfers, following the interface width: one cycle is a transfer at 8 bits (a
// 4-bit host's single initialisation nibbles included, D3-D0 read as the host left them), two
// nibble cycles are one at 4 bits. The device's frame encoder and the pin-level cycle assembler
// both pair cycles this way, so they can never group a host's cycles differently.

#include "bus/bus_transfer.h"
#include "bus/interface_width.h"

#include <cstdint>
#include <optional>

class CNibblePairing {
public:
    // Back to the 8-bit interface with nothing pending, as the controller is at each start.
    void Restart() {
        m_width.Restart();
        m_pending = false;
    }

    // One cycle: RS, R/W and D7-D0 as latched. The transfer it completes, if it completes one; the
    // width follows that transfer from the next cycle on.
    std::optional<BusTransfer> Cycle(bool rs, bool rw, std::uint8_t dataLines) {
        if (m_width.IsEightBit()) {
            return Complete({rs, rw, dataLines});
        }
        if (!m_pending) {
            m_first = {rs, rw, dataLines};
            m_pending = true;
            return std::nullopt;
        }
        // The transfer takes RS and R/W from its first cycle, as the receiver does.
        m_pending = false;
        const auto value = static_cast<std::uint8_t>((m_first.value & 0xF0U) | (dataLines >> 4U));
        return Complete({m_first.rs, m_first.rw, value});
    }

    bool IsEightBit() const { return m_width.IsEightBit(); }
    // True between the two nibble cycles of a 4-bit transfer.
    bool HasPendingNibble() const { return m_pending; }

private:
    BusTransfer Complete(const BusTransfer& transfer) {
        m_width.Follow(transfer);
        return transfer;
    }

    CInterfaceWidth m_width;
    bool m_pending = false;
    BusTransfer m_first{};
};
