#pragma once
// A host board driving a PCF8574 backpack LCD over I2C: the Wire-based firmware
// tests/avr/firmware/i2c_stream.cpp on a simulated ATmega328P (simavr) with the simulated board's
// expander model (sim/twi_expander.*) and another device at 0x68 on its TWI. Its byte-level TWI
// traffic becomes SDA/SCL waveforms (i2c_waveform.h) for a capture board's pins.
//
// simavr's TWI sets TWINT a fixed few microseconds after each byte whatever the clock; here each
// byte and stop takes the time the waveform gives it on the bus (TWINT moved to the end of the
// byte, TWSTO held until the stop is on the bus), so the host's software runs at the pace it would
// have at that SCL rate. A start is not paced (see Control); its bus time delays the byte after it.

#include "lcd/module_controller.h"
#include "tests/firmware/i2c_waveform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CAvrBoard;
class CLcdSimulation;
class CTwiExpander;
struct avr_t;
struct avr_irq_t;

namespace tessary_test {

class CTwiRegisters;

struct I2cHostOptions {
    bool fast = false;  // Wire.setClock(400000); else Wire's default 100 kHz
    bool d0Rs4 = false; // the expander at 0x3F with the d0-rs4 layout; else 0x27, standard
    I2cBusModel model;
};

// What went over the bus, counted from the byte events.
struct I2cTraffic {
    std::uint64_t starts = 0;
    std::uint64_t repeatedStarts = 0;
    std::uint64_t expanderWrites = 0; // data bytes the expander acknowledged
    std::uint64_t expanderReads = 0;  // read transactions the expander acknowledged
    std::uint64_t otherBytes = 0;     // bytes after another address (acknowledged or not)
    std::uint64_t unanswered = 0;     // address bytes nobody acknowledged
};

class CI2cHost {
public:
    explicit CI2cHost(const I2cHostOptions& options);
    ~CI2cHost();
    CI2cHost(const CI2cHost&) = delete;
    CI2cHost& operator=(const CI2cHost&) = delete;

    bool IsLoaded() const { return m_board != nullptr; }
    std::uint8_t ExpanderAddress() const { return m_address; }
    void RunUntilNs(std::uint64_t ns);
    std::uint64_t NowNs() const;
    // Between a start and its stop.
    bool InTransaction() const { return m_open; }

    // The bus since the last take: for the capture board's pins, and for a reference decoder.
    std::vector<LineChange> TakePins() { return m_wave.TakePins(); }
    std::vector<I2cChange> TakeChanges() { return m_wave.TakeChanges(); }
    // The frames the expander's LCD saw from power-on: what the host's driver wrote, E fall by E fall.
    const std::vector<std::uint8_t>& LcdFrames();
    const CModuleController& Module() const;
    const I2cTraffic& Traffic() const { return m_traffic; }
    I2cClock Clock() const;

private:
    struct PendingByte {
        std::uint64_t ns = 0;
        std::uint8_t byte = 0xFF; // a read nobody answers reads the pull-up's ones
        bool acknowledged = false;
        bool address = false;
        bool read = false;
    };

    static void OnOutput(avr_irq_t* irq, std::uint32_t value, void* param);
    static void OnInput(avr_irq_t* irq, std::uint32_t value, void* param);
    static void OnControl(avr_t* avr, std::uint16_t address, std::uint8_t value, void* param);
    void Control(std::uint8_t value);
    void Emit(const PendingByte& pending);
    void Count(const PendingByte& pending);
    void Pace(std::uint64_t ns);
    void HoldStop(std::uint64_t ns);

    const I2cHostOptions m_options;
    std::unique_ptr<CAvrBoard> m_board;
    std::unique_ptr<CLcdSimulation> m_lcd;
    std::unique_ptr<CTwiExpander> m_expander;
    std::unique_ptr<CTwiRegisters> m_other;
    std::uint8_t m_address = 0x27;
    CI2cWaveform m_wave;
    std::optional<PendingByte> m_pending;
    std::optional<bool> m_answeredAck;
    std::optional<std::uint8_t> m_readData;
    std::uint8_t m_lastControl = 0;
    std::uint8_t m_addressByte = 0;
    bool m_open = false;
    I2cTraffic m_traffic;
};

} // namespace tessary_test
