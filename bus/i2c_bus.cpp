#include "bus/i2c_bus.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kSdaChanged = 1;
constexpr std::uint8_t kSclChanged = 2;
constexpr unsigned kAcknowledgeBit = 9;

} // namespace

void CI2cBus::Preset(I2cLine line, bool level) {
    (line == I2cLine::SDA ? m_sda : m_scl) = level;
}

void CI2cBus::Change(const I2cChange& change) {
    const std::uint64_t timeNs = std::max(change.timeNs, m_timeNs);
    if (m_pendingMask != 0 && timeNs != m_timeNs) {
        Flush();
    }
    m_timeNs = timeNs;
    if (change.line == I2cLine::SDA) {
        m_pendingSda = change.level;
        m_pendingMask |= kSdaChanged;
    } else {
        m_pendingScl = change.level;
        m_pendingMask |= kSclChanged;
    }
}

void CI2cBus::Flush() {
    if (m_pendingMask != 0) {
        Apply();
        m_pendingMask = 0;
    }
}

void CI2cBus::Apply() {
    const bool scl = (m_pendingMask & kSclChanged) != 0;
    if (scl && !m_pendingScl) {
        Scl(false);
    }
    if ((m_pendingMask & kSdaChanged) != 0) {
        Sda(m_pendingSda);
    }
    if (scl && m_pendingScl) {
        Scl(true);
    }
}

// SDA changing while SCL is high is a condition: falling a start, rising a stop.
void CI2cBus::Sda(bool level) {
    if (level == m_sda) {
        return;
    }
    m_sda = level;
    if (!m_scl) {
        return;
    }
    if (!level) {
        m_sink.OnStart(m_timeNs, m_state != State::Idle);
        m_state = State::Address;
        m_bits = 0;
        m_byte = 0;
    } else if (m_state != State::Idle) {
        m_sink.OnStop(m_timeNs);
        m_state = State::Idle;
    }
}

// Bits are read at SCL's rise.
void CI2cBus::Scl(bool level) {
    if (level == m_scl) {
        return;
    }
    m_scl = level;
    if (level && m_state != State::Idle) {
        Bit(m_sda);
    }
}

void CI2cBus::Bit(bool level) {
    ++m_bits;
    if (m_bits < kAcknowledgeBit) {
        m_byte = static_cast<std::uint8_t>((static_cast<unsigned>(m_byte) << 1U) | (level ? 1U : 0U));
        return;
    }
    const bool acknowledged = !level; // the receiver pulls SDA low
    if (m_state == State::Address) {
        m_read = (m_byte & 1U) != 0;
        m_state = State::Data;
        m_sink.OnAddress(m_timeNs, static_cast<std::uint8_t>(m_byte >> 1U), m_read, acknowledged);
    } else {
        m_sink.OnByte(m_timeNs, m_byte, acknowledged);
    }
    m_bits = 0;
    m_byte = 0;
}
