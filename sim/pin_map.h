#pragma once
// Where the LCD sits on the simulated board: the microcontrollers the board offers, the Arduino
// pin numbers of their boards, and the --lcd text that wires the module's lines to pins (or puts
// an I2C expander on the bus).

#include "bus/bus_lines.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A port pin: port letter 'A'-'L' and bit 0-7.
struct PortPin {
    char port = 'B';
    std::uint8_t bit = 0;

    bool operator==(const PortPin&) const = default;
};

std::string PortPinName(PortPin pin); // "PB4"

// A microcontroller the simulated board runs, with its Arduino board's pin numbering.
struct McuInfo {
    std::string_view name;  // as --mcu takes it and simavr knows it
    std::string_view board; // the Arduino boards that carry it
    std::string_view ports; // the port letters it has
    // Arduino pin n is the pin named by entry n ("D2": port D, bit 2).
    std::span<const std::string_view> arduinoPins;
    int firstAnalogPin; // A0's Arduino number
    int analogPins;     // how many of A0... are also digital pins
    // The external interrupts' pins: entry n is INTn's.
    std::span<const std::string_view> externalInterruptPins;
};

// The microcontrollers --mcu offers; the first is the default.
std::span<const McuInfo> KnownMcus();
const McuInfo* FindMcu(std::string_view name);

// A pin as users write it: an Arduino number ("12"), an analogue pin ("A0") or a port pin ("PB4").
std::optional<PortPin> ParsePin(const McuInfo& mcu, std::string_view text);
// The external interrupt (INTn) on the pin, if any.
std::optional<std::uint8_t> ExternalInterruptOn(const McuInfo& mcu, PortPin pin);

// The LCD's wiring: the module's lines on pins, or a PCF8574 expander on the I2C bus.
struct LcdWiring {
    enum class Kind { Pins, Expander };
    Kind kind = Kind::Pins;
    std::array<std::optional<PortPin>, kBusLineCount> pins{}; // by BusLine
    std::uint8_t expanderAddress = 0x27;
    std::string expanderLayout = "standard";

    std::optional<PortPin> Pin(BusLine line) const { return pins[static_cast<std::size_t>(line)]; }
    bool HasRw() const { return Pin(BusLine::RW).has_value(); }
    bool IsEightBit() const { return Pin(BusLine::D0).has_value(); }
    // "rs=PB4,en=PB3,..." or "i2c:0x27:standard": how a message names it.
    std::string Describe() const;
};

// The common Arduino example wiring.
inline constexpr std::string_view kDefaultLcdPins = "rs=12,en=11,d4=5,d5=4,d6=3,d7=2";

// Parses --lcd. "rs=12,en=11,d4=5,d5=4,d6=3,d7=2" (rw= optional, d0-d3 for 8-bit wiring) or
// "i2c[:ADDRESS][:LAYOUT]". layouts lists the expander layouts' names. False with the reason in
// error.
bool ParseLcdWiring(std::string_view text, const McuInfo& mcu, std::span<const std::string_view> layouts,
                    LcdWiring& wiring, std::string& error);
