#pragma once
// An I2C controller's byte-level traffic (starts, bytes with their acknowledge bits, stops) made
// into the SDA and SCL levels a listener on the bus sees. Both lines are open-drain: a line is low
// while anyone pulls it low, and once let go the pull-up takes riseNs to bring it over the input
// threshold; a pull low is seen at once. The clock is the AVR TWI's: SCL period
// 16 + 2 * TWBR * 4^prescaler CPU cycles, half low, half high, each high phase starting when SCL
// is seen high (so a slow rise lengthens the period, as the TWI's clock synchronisation does).
// Data changes dataDelayNs after SCL falls, by whichever side sends the bit.
//
// This is a model, made from the simulated TWI's byte events: simavr's TWI hands whole bytes, not
// edges, so the edges here are what that traffic looks like on a bus with the modelled timing.

#include "bus/i2c_bus.h"
#include "tests/firmware/simulated_board.h"

#include <cstdint>
#include <vector>

namespace tessary_test {

struct I2cBusModel {
    std::uint64_t riseNs = 300;      // pull-up rise to the input threshold
    std::uint64_t dataDelayNs = 250; // SCL's fall to the next bit on SDA
};

// The clock as the TWI's registers set it.
struct I2cClock {
    std::uint64_t lowNs = 5'000;
    std::uint64_t highNs = 5'000;

    static I2cClock FromTwi(std::uint8_t twbr, std::uint8_t prescaler, std::uint32_t cpuHz);
    static I2cClock FromRate(std::uint32_t sclHz); // half low, half high, before the rise time
    // One bit: low, the rise, high.
    std::uint64_t BitNs(const I2cBusModel& model) const { return lowNs + model.riseNs + highNs; }
};

// The bus's wires: SDA on A4 (the capture board's R/W pin), SCL on A5 (its RS pin).
inline constexpr BusLine kSdaPin = BusLine::RW;
inline constexpr BusLine kSclPin = BusLine::RS;

class CI2cWaveform {
public:
    explicit CI2cWaveform(const I2cBusModel& model) : m_model(model) {}

    // A start at the time (or when the bus is free): repeated if no stop ended the last one.
    void Start(std::uint64_t ns, const I2cClock& clock);
    // A byte and its acknowledge bit (low: acknowledged), at the time or when the last ends.
    void Byte(std::uint64_t ns, const I2cClock& clock, std::uint8_t byte, bool acknowledged);
    void Stop(std::uint64_t ns, const I2cClock& clock);

    // A stop's time on the bus, and the bus-free time after it.
    std::uint64_t StopNs(const I2cClock& clock) const;

    // The changes made so far, in time order, for the capture board's pins and for the reference
    // decoder.
    std::vector<LineChange> TakePins();
    std::vector<I2cChange> TakeChanges();
    // When the bus has done everything given so far.
    std::uint64_t EndNs() const { return m_cursorNs; }

private:
    void Sda(std::uint64_t ns, bool level);
    void Scl(std::uint64_t ns, bool level);
    void Set(std::uint64_t ns, I2cLine line, bool level);

    const I2cBusModel m_model;
    std::uint64_t m_cursorNs = 0; // SCL low from here in a transaction; the bus free from here outside one
    bool m_open = false;
    bool m_sda = true;
    bool m_scl = true;
    std::vector<LineChange> m_pins;
    std::vector<I2cChange> m_changes;
};

} // namespace tessary_test

namespace tessary_test {

// A controller written out by hand, for traffic no host firmware makes: transactions back to back
// (gapNs apart), each byte acknowledged as told.
class CI2cScript {
public:
    CI2cScript(const I2cBusModel& model, const I2cClock& clock, std::uint64_t startNs, std::uint64_t gapNs = 0)
        : m_wave(model), m_clock(clock), m_now(startNs), m_gapNs(gapNs) {}

    // Start, address byte, the bytes, stop (or none, for a repeated start next).
    void Write(std::uint8_t address, const std::vector<std::uint8_t>& bytes, bool acknowledged = true,
               bool stop = true);
    // Start, address byte with R/W high, the bytes the target sends (all but the last acknowledged
    // by the controller), stop.
    void Read(std::uint8_t address, const std::vector<std::uint8_t>& bytes);
    // An LCD on an expander with the given E bit, line bits and data nibble placement: each
    // nibble in three writes, as the common backpack library sends it.
    void Lcd(std::uint8_t address, std::uint8_t e, std::uint8_t rs, bool dataLow, bool isData, std::uint8_t value);
    void Wait(std::uint64_t ns) { m_now += ns; }

    std::vector<LineChange> TakePins() { return m_wave.TakePins(); }
    std::vector<I2cChange> TakeChanges() { return m_wave.TakeChanges(); }
    std::uint64_t EndNs() const { return m_wave.EndNs(); }

private:
    void Address(std::uint8_t addressByte, bool acknowledged);
    void Next() { m_now = m_wave.EndNs() + m_gapNs; }

    CI2cWaveform m_wave;
    const I2cClock m_clock;
    std::uint64_t m_now;
    const std::uint64_t m_gapNs;
};

} // namespace tessary_test
