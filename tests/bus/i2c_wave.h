#pragma once
// SDA/SCL waveforms as a controller makes them, for the I2C tests: standard mode, 5 us a half
// clock, data changing a quarter period after SCL falls.

#include "bus/i2c_bus.h"

#include <cstdint>
#include <vector>

class CI2cWave {
public:
    static constexpr std::uint64_t kHalfNs = 5000;

    // From idle, or after a byte for a repeated start.
    void Start() {
        Quarter();
        Sda(true);
        Quarter();
        Scl(true);
        Step();
        Sda(false); // SDA falls while SCL is high
        Step();
        Scl(false);
    }
    void Stop() {
        Quarter();
        Sda(false);
        Quarter();
        Scl(true);
        Step();
        Sda(true);
        Step();
    }
    // Eight bits MSB first, then the acknowledge bit as the receiver gives it.
    void Byte(std::uint8_t byte, bool acknowledge) {
        for (int bit = 7; bit >= 0; --bit) {
            Bit(((static_cast<unsigned>(byte) >> bit) & 1U) != 0);
        }
        Bit(!acknowledge);
    }
    void Address(std::uint8_t address, bool read, bool acknowledge) {
        Byte(static_cast<std::uint8_t>((static_cast<unsigned>(address) << 1U) | (read ? 1U : 0U)), acknowledge);
    }
    // A whole write transaction.
    void Write(std::uint8_t address, const std::vector<std::uint8_t>& bytes, bool acknowledge = true) {
        Start();
        Address(address, false, acknowledge);
        for (const std::uint8_t byte : bytes) {
            Byte(byte, acknowledge);
        }
        Stop();
    }
    // The time of the last SCL rise: the acknowledge clock after a byte.
    std::uint64_t LastRiseNs() const { return m_lastRiseNs; }
    const std::vector<I2cChange>& Changes() const { return m_changes; }

private:
    void Bit(bool level) {
        Quarter();
        Sda(level);
        Quarter();
        Scl(true);
        m_lastRiseNs = m_timeNs;
        Step();
        Scl(false);
    }
    void Step() { m_timeNs += kHalfNs; }
    void Quarter() { m_timeNs += kHalfNs / 2; }
    void Sda(bool level) { Set(I2cLine::SDA, level, m_sda); }
    void Scl(bool level) { Set(I2cLine::SCL, level, m_scl); }
    void Set(I2cLine line, bool level, bool& now) {
        if (now != level) {
            now = level;
            m_changes.push_back({m_timeNs, line, level});
        }
    }

    std::vector<I2cChange> m_changes;
    std::uint64_t m_timeNs = 10'000;
    std::uint64_t m_lastRiseNs = 0;
    bool m_sda = true;
    bool m_scl = true;
};
