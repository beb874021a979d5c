/*
 * Turns I2C starts, bytes and stops into timed SDA and SCL level changes. Each event begins at the
 * requested time or at the cursor, whichever is later, and moves the cursor to its end, so events
 * queue instead of overlapping. Edges pass through Sda and Scl, which add the rise time, to Set,
 * which files them both as pin changes and as bus changes until they are taken. The script half
 * builds whole transactions from the same three events.
 */
#include "tests/firmware/i2c_waveform.h"

#include <algorithm>
#include <utility>

namespace tessary_test {

// The odd nanosecond goes to the low phase. With twbr 72, prescaler 0 and 16 MHz, 160 cycles give
// 10000 ns, split 5000 and 5000.
I2cClock I2cClock::FromTwi(std::uint8_t twbr, std::uint8_t prescaler, std::uint32_t cpuHz) {
    const std::uint64_t cycles = 16U + 2U * twbr * (1U << (2U * (prescaler & 3U)));
    const std::uint64_t periodNs = cycles * 1'000'000'000U / cpuHz;
    return {periodNs - periodNs / 2, periodNs / 2};
}

I2cClock I2cClock::FromRate(std::uint32_t sclHz) {
    const std::uint64_t periodNs = 1'000'000'000U / sclHz;
    return {periodNs - periodNs / 2, periodNs / 2};
}

// One rise time is for SCL and the other for SDA, matching the edges Stop places.
std::uint64_t CI2cWaveform::StopNs(const I2cClock& clock) const {
    // SDA low, SCL up, half a high phase, SDA up; then a high phase of bus-free time.
    return clock.lowNs + 2 * m_model.riseNs + clock.highNs / 2 + clock.highNs;
}

void CI2cWaveform::Start(std::uint64_t ns, const I2cClock& clock) {
    const std::uint64_t t = std::max(ns, m_cursorNs);
    if (!m_open) {
        // From a free bus: SDA falls while SCL is high, SCL follows a high phase later.
        Sda(t, false);
        Scl(t + clock.highNs, false);
        m_cursorNs = t + clock.highNs;
    } else {
        // Repeated: from SCL low, SDA let go, SCL up, SDA down half a high phase later, SCL down.
        const std::uint64_t sclHigh = t + clock.lowNs + m_model.riseNs;
        // SDA must rise while SCL is still low; with SCL high, the rise would be a stop.
        Sda(t + m_model.dataDelayNs, true);
        Scl(t + clock.lowNs, true);
        Sda(sclHigh + clock.highNs / 2, false);
        Scl(sclHigh + clock.highNs, false);
        m_cursorNs = sclHigh + clock.highNs;
    }
    m_open = true;
}

void CI2cWaveform::Byte(std::uint64_t ns, const I2cClock& clock, std::uint8_t byte, bool acknowledged) {
    const std::uint64_t t = std::max(ns, m_cursorNs);
    const std::uint64_t bitNs = clock.BitNs(m_model);
    for (unsigned bit = 0; bit < 9; ++bit) {
        // Most significant bit first, then the ninth bit, where low means acknowledged: 0x4E
        // acknowledged gives 0 1 0 0 1 1 1 0, then 0.
        const bool level = bit < 8 ? ((static_cast<unsigned>(byte) >> (7U - bit)) & 1U) != 0 : !acknowledged;
        const std::uint64_t begin = t + bit * bitNs;
        Sda(begin + m_model.dataDelayNs, level);
        Scl(begin + clock.lowNs, true);
        Scl(begin + bitNs, false);
    }
    m_cursorNs = t + 9 * bitNs;
}

void CI2cWaveform::Stop(std::uint64_t ns, const I2cClock& clock) {
    const std::uint64_t t = std::max(ns, m_cursorNs);
    const std::uint64_t sclHigh = t + clock.lowNs + m_model.riseNs;
    // After an unacknowledged byte SDA is high, so it is pulled low first to have a rising edge to
    // make.
    Sda(t + m_model.dataDelayNs, false);
    Scl(t + clock.lowNs, true);
    Sda(sclHigh + clock.highNs / 2, true);
    m_cursorNs = t + StopNs(clock);
    m_open = false;
}

// A pull low is seen at once; a line let go is seen high once the pull-up has raised it.
void CI2cWaveform::Sda(std::uint64_t ns, bool level) {
    Set(level ? ns + m_model.riseNs : ns, I2cLine::SDA, level);
}

void CI2cWaveform::Scl(std::uint64_t ns, bool level) {
    Set(level ? ns + m_model.riseNs : ns, I2cLine::SCL, level);
}

void CI2cWaveform::Set(std::uint64_t ns, I2cLine line, bool level) {
    bool& current = line == I2cLine::SDA ? m_sda : m_scl;
    // Equal neighbouring bits make no edge.
    if (current == level) {
        return;
    }
    current = level;
    m_pins.push_back({ns, line == I2cLine::SDA ? kSdaPin : kSclPin, level});
    m_changes.push_back({ns, line, level});
}

// Empties the list but keeps line levels and cursor, so the waveform continues across takes.
std::vector<LineChange> CI2cWaveform::TakePins() {
    return std::exchange(m_pins, {});
}

std::vector<I2cChange> CI2cWaveform::TakeChanges() {
    return std::exchange(m_changes, {});
}

} // namespace tessary_test

namespace tessary_test {

void CI2cScript::Address(std::uint8_t addressByte, bool acknowledged) {
    m_wave.Start(m_now, m_clock);
    Next();
    m_wave.Byte(m_now, m_clock, addressByte, acknowledged);
    Next();
}

// Without the stop the bus stays open, and the next Address makes a repeated start.
void CI2cScript::Write(std::uint8_t address, const std::vector<std::uint8_t>& bytes, bool acknowledged, bool stop) {
    Address(static_cast<std::uint8_t>(address << 1U), acknowledged);
    for (const std::uint8_t byte : bytes) {
        m_wave.Byte(m_now, m_clock, byte, acknowledged);
        Next();
    }
    if (stop) {
        m_wave.Stop(m_now, m_clock);
        Next();
    }
}

void CI2cScript::Read(std::uint8_t address, const std::vector<std::uint8_t>& bytes) {
    Address(static_cast<std::uint8_t>((static_cast<unsigned>(address) << 1U) | 1U), true);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only the last byte is left unacknowledged, which ends the read.
        m_wave.Byte(m_now, m_clock, bytes[i], i + 1 < bytes.size());
        Next();
    }
    m_wave.Stop(m_now, m_clock);
    Next();
}

// Sends the high nibble first, pulsing e around steady lines. Value 0x41 as data with e 0x04, rs
// 0x01 and dataLow false writes 0x41, 0x45, 0x41, then 0x11, 0x15, 0x11.
void CI2cScript::Lcd(std::uint8_t address, std::uint8_t e, std::uint8_t rs, bool dataLow, bool isData,
                     std::uint8_t value) {
    for (const unsigned nibble : {static_cast<unsigned>(value) >> 4U, static_cast<unsigned>(value) & 0x0FU}) {
        const auto lines = static_cast<std::uint8_t>((dataLow ? nibble : nibble << 4U) | (isData ? rs : 0U));
        Write(address, {lines});
        Write(address, {static_cast<std::uint8_t>(lines | e)});
        Write(address, {lines});
    }
}

} // namespace tessary_test
