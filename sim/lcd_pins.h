#pragma once
// The LCD's lines on the board's pins: every change the firmware makes to a wired pin, at its
// simulated time, goes to the parallel bus; when E rises with R/W high the module drives the data
// pins with what it reads out, until E falls.

#include "bus/parallel_bus.h"
#include "sim/avr_board.h"
#include "sim/lcd_simulation.h"
#include "sim/pin_map.h"

#include <array>
#include <cstdint>
#include <optional>

struct avr_irq_t;

class CLcdPins {
public:
    CLcdPins(CAvrBoard& board, const LcdWiring& wiring, CLcdSimulation& lcd);
    ~CLcdPins();
    CLcdPins(const CLcdPins&) = delete;
    CLcdPins& operator=(const CLcdPins&) = delete;

    // After the board's power-on: all lines low, nothing driven, a fresh bus.
    void Restart();
    // Changes held for their time are applied now (at the end of a run).
    void Flush() { m_bus->Flush(); }
    // Whether the firmware has changed any of the LCD's pins since the last restart.
    bool Touched() const { return m_touched; }

private:
    struct Watch {
        CLcdPins* owner;
        BusLine line;
    };

    static void OnPin(avr_irq_t* irq, std::uint32_t value, void* param);
    void Change(BusLine line, bool level);
    void DriveData(std::uint8_t lines);
    void ReleaseData();

    CAvrBoard& m_board;
    const LcdWiring m_wiring;
    CLcdSimulation& m_lcd;
    std::optional<CParallelBus> m_bus;
    std::array<Watch, kBusLineCount> m_watches{};
    std::array<bool, kBusLineCount> m_levels{};
    bool m_driving = false;
    bool m_touched = false;
};
