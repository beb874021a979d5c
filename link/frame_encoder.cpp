#include "link/frame_encoder.h"

void CFrameEncoder::Restart() {
    m_pairing.Restart();
}

void CFrameEncoder::Cycle(bool rs, bool rw, std::uint8_t dataLines, std::vector<std::uint8_t>& out) {
    out.push_back(ControlByte(rs, rw));
    out.push_back(dataLines);
    m_pairing.Cycle(rs, rw, dataLines); // the width changes from the next frame on, as the receiver's does
}

void CFrameEncoder::Transfer(const BusTransfer& transfer, std::vector<std::uint8_t>& out) {
    if (m_pairing.IsEightBit()) {
        Cycle(transfer.rs, transfer.rw, transfer.value, out);
        return;
    }
    Cycle(transfer.rs, transfer.rw, static_cast<std::uint8_t>(transfer.value & 0xF0U), out);
    Cycle(transfer.rs, transfer.rw, static_cast<std::uint8_t>(transfer.value << 4U), out);
}
