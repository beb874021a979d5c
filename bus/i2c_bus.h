#pragma once
// SDA/SCL changes in time order -> the I2C bus's conditions and bytes: start, repeated start,
// stop, the address byte (7-bit address and R/W), data bytes, and the acknowledge bit of each.
// Ten-bit addressing and clock stretching need nothing special: a stretched clock is a late rise.

#include <cstdint>

enum class I2cLine : std::uint8_t { SDA, SCL };

struct I2cChange {
    std::uint64_t timeNs = 0;
    I2cLine line = I2cLine::SCL;
    bool level = true;

    bool operator==(const I2cChange&) const = default;
};

// What the bus carried. A byte's time is the rise of its acknowledge clock (the ninth), when the
// receiver's acknowledge is read.
class II2cSink {
public:
    virtual ~II2cSink() = default;
    virtual void OnStart(std::uint64_t /*timeNs*/, bool /*repeated*/) {}
    virtual void OnAddress(std::uint64_t /*timeNs*/, std::uint8_t /*address*/, bool /*read*/, bool /*acknowledged*/) {}
    // A byte after the address byte, written by the controller or read from the target as the
    // address byte's R/W said.
    virtual void OnByte(std::uint64_t /*timeNs*/, std::uint8_t /*byte*/, bool /*acknowledged*/) {}
    virtual void OnStop(std::uint64_t /*timeNs*/) {}
};

class CI2cBus {
public:
    explicit CI2cBus(II2cSink& sink) : m_sink(sink) {}

    // The level a line had when the source began (both idle high by default), without an edge.
    void Preset(I2cLine line, bool level);
    // In time order. Changes with the same time are read as a working controller makes them:
    // SCL falls first, then SDA changes, then SCL rises, so a sampled source that caught a data
    // change in the same sample as a clock edge sees no false start or stop.
    void Change(const I2cChange& change);
    void Flush(); // changes held for their timestamp are applied now
    bool Level(I2cLine line) const { return line == I2cLine::SDA ? m_sda : m_scl; }

private:
    enum class State : std::uint8_t { Idle, Address, Data };

    void Apply();
    void Sda(bool level);
    void Scl(bool level);
    void Bit(bool level);

    II2cSink& m_sink;
    bool m_sda = true;
    bool m_scl = true;
    std::uint64_t m_timeNs = 0;
    std::uint8_t m_pendingMask = 0; // bit 0 SDA, bit 1 SCL changed at m_timeNs
    bool m_pendingSda = true;
    bool m_pendingScl = true;
    State m_state = State::Idle;
    bool m_read = false;
    unsigned m_bits = 0;
    std::uint8_t m_byte = 0;
};
