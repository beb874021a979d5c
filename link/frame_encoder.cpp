#include "link/frame_encoder.h"

void CFrameEncoder::Restart() {
    m_width.Restart();
    m_pending = false;
}

void CFrameEncoder::Cycle(bool rs, bool rw, std::uint8_t dataLines, std::vector<std::uint8_t>& out) {
    out.push_back(ControlByte(rs, rw));
    out.push_back(dataLines);
    if (m_width.IsEightBit()) {
        Complete({rs, rw, dataLines});
    } else if (!m_pending) {
        m_first = {rs, rw, dataLines};
        m_pending = true;
    } else {
        // The transfer takes RS and R/W from its first cycle, as the receiver does.
        m_pending = false;
        const auto value = static_cast<std::uint8_t>((m_first.value & 0xF0U) | (dataLines >> 4U));
        Complete({m_first.rs, m_first.rw, value});
    }
}

void CFrameEncoder::Transfer(const BusTransfer& transfer, std::vector<std::uint8_t>& out) {
    if (m_width.IsEightBit()) {
        Cycle(transfer.rs, transfer.rw, transfer.value, out);
        return;
    }
    Cycle(transfer.rs, transfer.rw, static_cast<std::uint8_t>(transfer.value & 0xF0U), out);
    Cycle(transfer.rs, transfer.rw, static_cast<std::uint8_t>(transfer.value << 4U), out);
}

// The width changes from the next frame on, as the receiver's does.
void CFrameEncoder::Complete(const BusTransfer& transfer) {
    m_width.Follow(transfer);
}
