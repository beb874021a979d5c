#pragma once
// The PCF8574 I/O expander of I2C LCD backpacks: its output byte after each acknowledged byte
// written to its address, and those outputs as the LCD's lines through one of the bit layouts
// boards use. Also the small guesses a capture needs: which address is the LCD's expander, and
// which layout it has.

#include "bus/bus_lines.h"
#include "bus/i2c_bus.h"
#include "bus/parallel_bus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Which port bit (P0-P7) drives each LCD line.
struct ExpanderLayout {
    std::string_view name;
    std::uint8_t rs = 0;
    std::uint8_t rw = 1;
    std::uint8_t e = 2;
    std::uint8_t backlight = 3;
    std::array<std::uint8_t, 4> data{4, 5, 6, 7}; // D4, D5, D6, D7
    bool backlightActiveLow = false;
};

inline constexpr ExpanderLayout kExpanderLayouts[] = {
    // The common backpack: P0 RS, P1 R/W, P2 E, P3 backlight (on when high), P4-P7 D4-D7.
    {"standard", 0, 1, 2, 3, {4, 5, 6, 7}, false},
    // D4-D7 on P0-P3, RS P4, R/W P5, E P6, backlight P7 active low.
    {"d0-rs4", 4, 5, 6, 7, {0, 1, 2, 3}, true},
    // D4-D7 on P0-P3, E P4, R/W P5, RS P6, backlight P7 active low.
    {"d0-e4", 6, 5, 4, 7, {0, 1, 2, 3}, true},
};

// The layout of that name, or none.
const ExpanderLayout* FindExpanderLayout(std::string_view name);

// PCF8574(T) answers at 0x20-0x27, PCF8574A at 0x38-0x3F.
inline constexpr std::uint8_t kDefaultExpanderAddress = 0x27;
constexpr bool IsExpanderAddress(std::uint8_t address) {
    return (address >= 0x20 && address <= 0x27) || (address >= 0x38 && address <= 0x3F);
}

class IExpanderOutputSink {
public:
    virtual ~IExpanderOutputSink() = default;
    virtual void OnOutput(std::uint64_t timeNs, std::uint8_t outputs) = 0;
};

// The expander at one address. Its outputs change at the rise of the acknowledge clock of each
// acknowledged byte written to it: the datasheet has the data valid a short time (at most 4 us)
// after that rise; we take the rise itself, since the delay is a maximum, not a value. Every
// acknowledged byte is output, as the NXP datasheet describes (one maker's says later bytes of a
// transaction are ignored; drivers do not rely on either). Reads, other addresses and bytes not
// acknowledged change nothing.
class CPcf8574 final : public II2cSink {
public:
    static constexpr std::uint8_t kPowerOnOutputs = 0xFF;

    CPcf8574(std::uint8_t address, IExpanderOutputSink& sink) : m_address(address), m_sink(sink) {}

    void OnStart(std::uint64_t timeNs, bool repeated) override;
    void OnAddress(std::uint64_t timeNs, std::uint8_t address, bool read, bool acknowledged) override;
    void OnByte(std::uint64_t timeNs, std::uint8_t byte, bool acknowledged) override;
    void OnStop(std::uint64_t timeNs) override;

    std::uint8_t Outputs() const { return m_outputs; }

private:
    const std::uint8_t m_address;
    IExpanderOutputSink& m_sink;
    std::uint8_t m_outputs = kPowerOnOutputs;
    bool m_selected = false; // addressed for a write and acknowledged, until the next start or stop
};

// Output bytes -> changes of RS, R/W, E and D4-D7 through a layout, into a parallel bus on 4-bit
// wiring. The bus is preset to the power-on outputs, so a first fall of E is not a cycle.
class CExpanderLines final : public IExpanderOutputSink {
public:
    static constexpr CParallelBus::Wiring kWiring{true, false};

    CExpanderLines(const ExpanderLayout& layout, CParallelBus& bus);

    void OnOutput(std::uint64_t timeNs, std::uint8_t outputs) override;

    // The LCD line a port bit drives, if any (the backlight drives none).
    std::optional<BusLine> LineOf(unsigned bit) const;

private:
    const ExpanderLayout& m_layout;
    CParallelBus& m_bus;
    std::uint8_t m_outputs = CPcf8574::kPowerOnOutputs;
};

// The whole road of an I2C backpack: SDA/SCL changes -> expander -> lines -> cycles.
class CExpanderBus {
public:
    CExpanderBus(std::uint8_t address, const ExpanderLayout& layout, ICycleSink& sink);
    CExpanderBus(const CExpanderBus&) = delete;
    CExpanderBus& operator=(const CExpanderBus&) = delete;

    void Change(const I2cChange& change) { m_i2c.Change(change); }
    void Flush();
    std::uint8_t Outputs() const { return m_expander.Outputs(); }
    // For a source that sees bytes, not edges (a simulated I2C peripheral): feed the expander.
    II2cSink& Expander() { return m_expander; }
    CParallelBus& Lines() { return m_bus; }

private:
    CParallelBus m_bus;
    CExpanderLines m_lines;
    CPcf8574 m_expander;
    CI2cBus m_i2c;
};

// Finding the LCD in traffic: every acknowledged byte written to each address.
struct I2cWrite {
    std::uint64_t timeNs = 0;
    std::uint8_t address = 0;
    std::uint8_t byte = 0;

    bool operator==(const I2cWrite&) const = default;
};

// Collects acknowledged written bytes, up to a limit (the guesses need a few hundred at most).
class CI2cWriteLog final : public II2cSink {
public:
    explicit CI2cWriteLog(std::size_t limit = 4096) : m_limit(limit) {}

    void OnStart(std::uint64_t timeNs, bool repeated) override;
    void OnAddress(std::uint64_t timeNs, std::uint8_t address, bool read, bool acknowledged) override;
    void OnByte(std::uint64_t timeNs, std::uint8_t byte, bool acknowledged) override;
    void OnStop(std::uint64_t timeNs) override;

    std::span<const I2cWrite> Writes() const { return m_writes; }

private:
    const std::size_t m_limit;
    std::vector<I2cWrite> m_writes;
    std::optional<std::uint8_t> m_writingTo;
};

// The bit of an address's written bytes that most often falls alone (the byte after differs from
// the one before in that bit only, from high to low): how an E line looks. None below two falls.
std::optional<unsigned> LoneFallingBit(std::span<const I2cWrite> writes, std::uint8_t address);
// The expander address (0x20-0x27 or 0x38-0x3F) whose written bytes show an E line most often.
std::optional<std::uint8_t> FindExpanderAddress(std::span<const I2cWrite> writes);
// The layout whose E bit is the bit that falls alone in that address's bytes.
const ExpanderLayout* GuessExpanderLayout(std::span<const I2cWrite> writes, std::uint8_t address);
