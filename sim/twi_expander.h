#pragma once
// A PCF8574 I2C backpack on the simulated board's TWI: it acknowledges its address, latches each
// byte written to it as its outputs (which drive the LCD's lines through the layout) and answers
// reads with its pins' levels. simavr's TWI hands over bytes, not SDA/SCL edges, so the expander
// is fed the bytes at the simulated time each one is acknowledged.

#include "bus/pcf8574.h"
#include "sim/avr_board.h"
#include "sim/lcd_simulation.h"

#include <cstdint>
#include <optional>

struct avr_irq_t;

class CTwiExpander {
public:
    CTwiExpander(CAvrBoard& board, std::uint8_t address, const ExpanderLayout& layout, CLcdSimulation& lcd);
    ~CTwiExpander();
    CTwiExpander(const CTwiExpander&) = delete;
    CTwiExpander& operator=(const CTwiExpander&) = delete;

    // Power-on: outputs high, not addressed.
    void Restart();
    void Flush() { m_bus->Flush(); }
    // Whether the firmware has addressed the expander since the last restart.
    bool Touched() const { return m_touched; }

private:
    static void OnMessage(avr_irq_t* irq, std::uint32_t value, void* param);
    void Message(std::uint8_t condition, std::uint8_t addressByte, std::uint8_t data);
    void Written(std::uint64_t now, std::uint8_t byte);
    std::uint8_t PinLevels() const;
    void Reply(std::uint8_t condition, std::uint8_t addressByte, std::uint8_t data);

    CAvrBoard& m_board;
    const std::uint8_t m_address;
    const ExpanderLayout& m_layout;
    CLcdSimulation& m_lcd;
    std::optional<CExpanderBus> m_bus;
    std::optional<bool> m_selectedForRead;   // addressed and acknowledged: for a read, or a write
    std::optional<std::uint8_t> m_lcdDrives; // D7-D0 the module drives during a read cycle
    bool m_touched = false;
};
