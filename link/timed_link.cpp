#include "link/timed_link.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kIdentity = 0x80;
constexpr std::uint8_t kLoss = 0x81;
constexpr std::uint8_t kTimeOnly = 0x82;
constexpr std::size_t kMaxDecoded = 254;
constexpr std::size_t kHeader = 5; // sequence and base time

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8U * i)));
    }
}

std::uint32_t GetLe(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8U) | bytes[i];
    }
    return value;
}

// One COBS block is enough: a decoded frame is at most 254 bytes.
void AppendCobs(std::span<const std::uint8_t> decoded, std::vector<std::uint8_t>& out) {
    std::size_t codeAt = out.size();
    out.push_back(0);
    std::uint8_t code = 1;
    for (const std::uint8_t byte : decoded) {
        if (byte == 0) {
            out[codeAt] = code;
            codeAt = out.size();
            out.push_back(0);
            code = 1;
        } else {
            out.push_back(byte);
            ++code;
        }
    }
    out[codeAt] = code;
    out.push_back(0);
}

bool DecodeCobs(std::span<const std::uint8_t> encoded, std::vector<std::uint8_t>& decoded) {
    decoded.clear();
    std::size_t at = 0;
    while (at < encoded.size()) {
        const std::uint8_t code = encoded[at++];
        if (code == 0 || at + code - 1 > encoded.size()) {
            return false;
        }
        decoded.insert(decoded.end(), encoded.begin() + static_cast<std::ptrdiff_t>(at),
                       encoded.begin() + static_cast<std::ptrdiff_t>(at + code - 1));
        at += code - 1U;
        if (code < 0xFF && at < encoded.size()) {
            decoded.push_back(0);
        }
    }
    return true;
}

std::size_t DeltaBytes(std::uint32_t delta) {
    std::size_t bytes = 0;
    for (; delta != 0; delta >>= 8U) {
        ++bytes;
    }
    return bytes;
}

} // namespace

std::uint8_t TimedLinkCrc(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            const unsigned shifted = static_cast<unsigned>(crc) << 1U;
            crc = static_cast<std::uint8_t>((crc & 0x80U) != 0 ? shifted ^ 0x07U : shifted);
        }
    }
    return crc;
}

void CTimedLinkEncoder::Open(std::uint32_t timeUs, std::size_t recordSize, std::vector<std::uint8_t>& out) {
    if (!m_frame.empty() && (m_records == kRecordsPerFrame || m_frame.size() + recordSize + 1 > kMaxDecoded)) {
        Flush(out);
    }
    if (m_frame.empty()) {
        m_frame.push_back(m_sequence++);
        PutLe(m_frame, timeUs, 4);
        m_lastUs = timeUs;
    }
    ++m_records;
}

void CTimedLinkEncoder::Transfer(const BusTransfer& transfer, bool fourBit, std::uint32_t timeUs,
                                 std::vector<std::uint8_t>& out) {
    Open(timeUs, 2 + DeltaBytes(timeUs - m_lastUs), out);
    const std::uint32_t delta = timeUs - m_lastUs;
    const auto length = static_cast<std::uint8_t>(DeltaBytes(delta));
    m_frame.push_back(static_cast<std::uint8_t>((transfer.rs ? 0x40U : 0U) | (transfer.rw ? 0x20U : 0U) |
                                                (fourBit ? 0x10U : 0U) | length));
    m_frame.push_back(transfer.value);
    PutLe(m_frame, delta, length);
    m_lastUs = timeUs;
}

void CTimedLinkEncoder::Identity(const TimedLinkIdentity& identity, std::uint32_t timeUs,
                                 std::vector<std::uint8_t>& out) {
    Open(timeUs, 7, out);
    m_frame.insert(m_frame.end(), {kIdentity, identity.versionMajor, identity.versionMinor, identity.wiring,
                                   identity.i2cAddress, identity.expanderLayout, identity.width});
}

void CTimedLinkEncoder::Loss(const TimedLinkLoss& loss, std::vector<std::uint8_t>& out) {
    Open(loss.firstUs, 12, out);
    m_frame.push_back(kLoss);
    PutLe(m_frame, loss.transfers, 2);
    PutLe(m_frame, loss.firstUs, 4);
    PutLe(m_frame, loss.lastUs, 4);
    m_frame.push_back(loss.flags);
}

void CTimedLinkEncoder::Flush(std::vector<std::uint8_t>& out) {
    if (m_frame.empty()) {
        return;
    }
    m_frame.push_back(TimedLinkCrc(m_frame));
    AppendCobs(m_frame, out);
    m_frame.clear();
    m_records = 0;
}

void CTimedLinkDecoder::Feed(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        if (byte != 0) {
            if (m_encoded.size() <= kMaxDecoded + 1) { // longer than any frame: dropped at its 0x00
                m_encoded.push_back(byte);
            }
            continue;
        }
        if (!m_encoded.empty()) {
            Frame();
        }
        m_encoded.clear();
    }
}

std::uint64_t CTimedLinkDecoder::Extend(std::uint32_t timeUs) {
    if (timeUs < m_lastBase && m_lastBase - timeUs > 0x80000000U) {
        ++m_wraps;
    }
    m_lastBase = timeUs;
    return (m_wraps << 32U) | timeUs;
}

void CTimedLinkDecoder::Frame() {
    std::vector<std::uint8_t>& decoded = m_decoded;
    if (m_encoded.size() > kMaxDecoded + 1 || !DecodeCobs(m_encoded, decoded) || decoded.size() < kHeader + 1 ||
        TimedLinkCrc(std::span(decoded).first(decoded.size() - 1)) != decoded.back()) {
        // Counted now, as the frame that was due: the next good one then shows no gap for it.
        m_sink.OnFramesLost(1);
        m_nextSequence = static_cast<std::uint8_t>(m_nextSequence + 1);
        return;
    }
    const std::uint8_t sequence = decoded[0];
    const auto gap = static_cast<std::uint8_t>(sequence - m_nextSequence);
    if (m_haveSequence && gap != 0 && gap != 0xFF) { // 0xFF: what was counted was no frame at all
        m_sink.OnFramesLost(gap);
    }
    m_haveSequence = true;
    m_nextSequence = static_cast<std::uint8_t>(sequence + 1);
    m_sink.OnFrame();
    const std::uint64_t baseUs = Extend(GetLe(std::span(decoded).subspan(1, 4)));
    if (!Records(std::span(decoded).subspan(kHeader, decoded.size() - kHeader - 1), baseUs)) {
        m_sink.OnFramesLost(1);
    }
}

// False when a record is cut short or unknown: the rest of the frame is skipped.
bool CTimedLinkDecoder::Records(std::span<const std::uint8_t> records, std::uint64_t baseUs) {
    std::uint64_t timeUs = baseUs;
    std::size_t at = 0;
    auto has = [&](std::size_t bytes) { return at + bytes <= records.size(); };
    while (at < records.size()) {
        const std::uint8_t kind = records[at];
        if (kind < 0x80) {
            const std::size_t length = kind & 0x07U;
            if (length > 4 || !has(2 + length)) {
                return false;
            }
            timeUs += GetLe(records.subspan(at + 2, length));
            const BusTransfer transfer{(kind & 0x40U) != 0, (kind & 0x20U) != 0, records[at + 1]};
            m_sink.OnTransfer(TimedTransfer{transfer, timeUs * 1000U}, (kind & 0x10U) != 0);
            at += 2 + length;
        } else if (kind == kIdentity && has(7)) {
            m_sink.OnIdentity(
                {records[at + 1], records[at + 2], records[at + 3], records[at + 4], records[at + 5], records[at + 6]});
            at += 7;
        } else if (kind == kLoss && has(12)) {
            m_sink.OnLoss({static_cast<std::uint16_t>(GetLe(records.subspan(at + 1, 2))),
                           GetLe(records.subspan(at + 3, 4)), GetLe(records.subspan(at + 7, 4)), records[at + 11]});
            at += 12;
        } else if (kind == kTimeOnly && has(5)) {
            timeUs += GetLe(records.subspan(at + 1, 4));
            at += 5;
        } else {
            return false;
        }
    }
    return true;
}
