#pragma once
// A microcontroller running a firmware image in simavr: loading an .elf or .hex, power-on, running
// to a simulated time, the UART0's bytes, and the pins as the firmware drives them or as something
// outside drives them.

#include "sim/pin_map.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct avr_t;
struct avr_irq_t;

class CAvrBoard {
public:
    struct Settings {
        std::string firmware; // .elf, or Intel .hex
        const McuInfo* mcu = nullptr;
        std::uint32_t clockHz = 16'000'000;
    };

    // nullptr with the reason in error.
    static std::unique_ptr<CAvrBoard> Load(const Settings& settings, std::string& error);
    ~CAvrBoard();
    CAvrBoard(const CAvrBoard&) = delete;
    CAvrBoard& operator=(const CAvrBoard&) = delete;

    // Power-on reset: the program from its start, peripherals and pins reset, time 0.
    void PowerOn();
    std::uint64_t NowNs() const;
    // Runs until the simulated clock reaches the time (or the firmware stops).
    void RunUntilNs(std::uint64_t ns);
    // False once the firmware has stopped (sleeping with interrupts off, or crashed).
    bool IsRunning() const;
    std::uint32_t ClockHz() const { return m_clockHz; }
    const McuInfo& Mcu() const { return m_mcu; }

    // Each byte the firmware sends on UART0.
    void OnUartByte(std::function<void(std::uint8_t)> handler) { m_uart = std::move(handler); }

    avr_t& Avr() { return *m_avr; }
    avr_irq_t* PinIrq(PortPin pin);
    // Drives the port's pins in mask from outside with the levels in value, as a wire would:
    // what the firmware reads while the pins are inputs, whatever its pull-ups say. A mask of 0
    // lets go.
    void DriveInputs(char port, std::uint8_t mask, std::uint8_t value);
    // For a pin that carries a bus line, not an interrupt source: simavr polls a low-level external
    // interrupt's pin every cycle while it is low, enabled or not, which costs a fifth of the run
    // time when a data line sits there. After this the interrupt, if the firmware enables it in
    // low-level mode, fires on the pin's fall rather than again and again while it stays low.
    void StopLevelPolling(PortPin pin);

private:
    CAvrBoard(avr_t* avr, const McuInfo& mcu, std::uint32_t clockHz);
    static void UartByte(avr_irq_t* irq, std::uint32_t value, void* param);

    avr_t* m_avr;
    const McuInfo& m_mcu;
    const std::uint32_t m_clockHz;
    std::uint64_t m_powerOnCycle = 0;
    std::function<void(std::uint8_t)> m_uart;
};
