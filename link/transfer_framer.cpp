#include "link/transfer_framer.h"

#include "link/frame_encoder.h"

#include <algorithm>
#include <cstring>

bool CTransferFramer::AddSink(ITransferSink& sink) {
    if (m_sinkCount == m_sinks.size()) {
        return false;
    }
    m_sinks[m_sinkCount++] = &sink;
    return true;
}

void CTransferFramer::Begin() {
    DropHeld();
    m_timeNs.reset();
    m_width.Restart();
    for (std::size_t i = 0; i < m_sinkCount; ++i) {
        m_sinks[i]->OnCaptureBegin();
    }
}

std::size_t CTransferFramer::Feed(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> timeNs) {
    const std::size_t held = m_tail - m_head;
    std::memmove(m_held.data(), m_held.data() + m_head, held);
    m_head = 0;
    m_tail = held;
    const std::size_t count = std::min(bytes.size(), m_held.size() - held);
    if (count == 0) {
        return 0;
    }
    std::memcpy(m_held.data() + held, bytes.data(), count);
    m_tail += count;
    m_timeNs = timeNs;
    const std::span<const std::uint8_t> taken = bytes.first(count);
    for (std::size_t i = 0; i < m_sinkCount; ++i) {
        m_sinks[i]->OnBytes(taken);
    }
    return count;
}

bool CTransferFramer::TakeFrame() {
    const bool eightBit = m_width.IsEightBit();
    const std::size_t size = CBusFrameDecoder::FrameSize(eightBit);
    if (m_tail - m_head < size) {
        return false;
    }
    const std::span<const std::uint8_t> frame = std::span<const std::uint8_t>(m_held).subspan(m_head, size);
    const TimedTransfer transfer{CBusFrameDecoder::Decode(frame, eightBit), m_timeNs};
    m_width.Follow(transfer.transfer);
    m_head += size;
    // Read once: a sink's call could otherwise make the compiler fetch the count again each turn.
    const std::size_t sinkCount = m_sinkCount;
    for (std::size_t i = 0; i < sinkCount; ++i) {
        m_sinks[i]->OnTransfer(frame, eightBit, transfer);
    }
    return true;
}

void CTransferFramer::TakeTransfer(const TimedTransfer& transfer, bool fourBit) {
    const BusTransfer& bus = transfer.transfer;
    const std::uint8_t control = ControlByte(bus.rs, bus.rw);
    const std::array<std::uint8_t, 4> bytes = {control,
                                               fourBit ? static_cast<std::uint8_t>(bus.value & 0xF0U) : bus.value,
                                               control, static_cast<std::uint8_t>((bus.value & 0x0FU) << 4U)};
    const std::span<const std::uint8_t> frame = std::span(bytes).first(fourBit ? 4 : 2);
    // The device says which width it read; the framer follows it, as it would have from the frames.
    m_width.Follow(bus);
    for (std::size_t i = 0; i < m_sinkCount; ++i) {
        m_sinks[i]->OnBytes(frame);
    }
    for (std::size_t i = 0; i < m_sinkCount; ++i) {
        m_sinks[i]->OnTransfer(frame, !fourBit, transfer);
    }
}

void CTransferFramer::TimedLinkStarted() {
    for (std::size_t i = 0; i < m_sinkCount; ++i) {
        m_sinks[i]->OnTimedLink();
    }
}

void CTransferFramer::ReportLoss(std::uint32_t transfers, std::uint64_t firstNs) {
    for (std::size_t i = 0; i < m_sinkCount; ++i) {
        m_sinks[i]->OnLoss(transfers, firstNs);
    }
}

void CTransferFramer::EndTick() {
    for (std::size_t i = 0; i < m_sinkCount; ++i) {
        m_sinks[i]->OnTickEnd();
    }
}
