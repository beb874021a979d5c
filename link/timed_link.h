#pragma once
// The timed link's frames (docs/timed-link.md): records of transfers with their times, the
// device's identity and its losses, in COBS-encoded frames with a sequence number, a base time
// and a CRC-8, each followed by 0x00. The encoder is the device's side, the decoder Tessary's.

#include "bus/bus_transfer.h"

#include <cstdint>
#include <span>
#include <vector>

struct TimedLinkIdentity {
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::uint8_t wiring = 0; // 0 parallel 8-bit, 1 parallel 4-bit, 2 I2C expander
    std::uint8_t i2cAddress = 0;
    std::uint8_t expanderLayout = 0;
    std::uint8_t width = 1; // 1: the 8-bit interface
    bool operator==(const TimedLinkIdentity&) const = default;
};

struct TimedLinkLoss {
    std::uint16_t transfers = 0;
    std::uint32_t firstUs = 0;
    std::uint32_t lastUs = 0;
    std::uint8_t flags = 0;
    bool operator==(const TimedLinkLoss&) const = default;
};

class CTimedLinkEncoder {
public:
    static constexpr std::size_t kRecordsPerFrame = 32;

    // Each call may close a frame into out; Flush closes the open one.
    void Transfer(const BusTransfer& transfer, bool fourBit, std::uint32_t timeUs, std::vector<std::uint8_t>& out);
    void Identity(const TimedLinkIdentity& identity, std::uint32_t timeUs, std::vector<std::uint8_t>& out);
    void Loss(const TimedLinkLoss& loss, std::vector<std::uint8_t>& out);
    void Flush(std::vector<std::uint8_t>& out);

private:
    void Open(std::uint32_t timeUs, std::size_t recordSize, std::vector<std::uint8_t>& out);
    void Delta(std::uint32_t timeUs, std::uint8_t& lengthBits);

    std::vector<std::uint8_t> m_frame; // decoded: sequence, base time, records
    std::size_t m_records = 0;
    std::uint32_t m_lastUs = 0;
    std::uint8_t m_sequence = 0;
};

class ITimedLinkSink {
public:
    virtual ~ITimedLinkSink() = default;
    // timeNs: since the timed start, the 32-bit microsecond clock extended across its wraps.
    virtual void OnTransfer(const TimedTransfer& transfer, bool fourBit) = 0;
    virtual void OnIdentity(const TimedLinkIdentity& /*identity*/) {}
    virtual void OnLoss(const TimedLinkLoss& /*loss*/) {}
    // A frame came whole and correct, before its records are handed on.
    virtual void OnFrame() {}
    // Frames the line lost or corrupted (a gap in the sequence numbers, a bad CRC, bad COBS).
    virtual void OnFramesLost(std::uint32_t /*frames*/) {}
};

class CTimedLinkDecoder {
public:
    explicit CTimedLinkDecoder(ITimedLinkSink& sink) : m_sink(sink) {}
    void Feed(std::span<const std::uint8_t> bytes);

private:
    void Frame();
    bool Records(std::span<const std::uint8_t> records, std::uint64_t baseUs);
    std::uint64_t Extend(std::uint32_t timeUs);

    ITimedLinkSink& m_sink;
    std::vector<std::uint8_t> m_encoded;
    std::vector<std::uint8_t> m_decoded; // kept: a frame's decoding takes no allocation
    bool m_haveSequence = false;
    std::uint8_t m_nextSequence = 0;
    std::uint64_t m_wraps = 0;
    std::uint32_t m_lastBase = 0;
};

// CRC-8, polynomial 0x07, initial value 0, no reflection.
std::uint8_t TimedLinkCrc(std::span<const std::uint8_t> bytes);
