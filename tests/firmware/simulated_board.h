#pragma once
// The capture device's firmware running on a simulated ATmega328P at 16 MHz (simavr): bus lines
// driven through the simulated pins, the UART's bytes collected, the LED watched.

#include <cstdint>
#include <string>
#include <vector>

struct avr_t;
struct avr_irq_t;

namespace tessary_test {

// The LCD bus lines as the wiring guide puts them on the board's pins.
// ModeStrap is D9 (PB1): to GND for the I2C mode, whose SDA and SCL are the RW and RS pins.
enum class BusLine { E, RS, RW, D0, D1, D2, D3, D4, D5, D6, D7, WiringStrap, ModeStrap };

// One change of a line, at a time in nanoseconds of simulated time.
struct LineChange {
    std::uint64_t ns;
    BusLine line;
    bool level;
};

class CSimulatedBoard {
public:
    explicit CSimulatedBoard(const std::string& elfPath);
    ~CSimulatedBoard();
    CSimulatedBoard(const CSimulatedBoard&) = delete;
    CSimulatedBoard& operator=(const CSimulatedBoard&) = delete;

    bool IsLoaded() const { return m_avr != nullptr; }
    bool IsRunning() const;

    std::uint64_t NowNs() const;
    // Runs the firmware until the simulated clock reaches the time.
    void RunUntilNs(std::uint64_t ns);
    // Applies every change at its time, in order.
    void Play(const std::vector<LineChange>& changes);

    void SetLine(BusLine line, bool level);
    // A byte arriving on the board's receive line.
    void Receive(std::uint8_t byte);
    // The EEPROM's bytes from address 0 on, as a programmer would write them before power-up.
    void WriteEeprom(const std::vector<std::uint8_t>& bytes);

    // Every byte the firmware sent, and the simulated time each one was handed to the UART.
    const std::vector<std::uint8_t>& Sent() const { return m_sent; }
    const std::vector<std::uint64_t>& SentAtNs() const { return m_sentAtNs; }
    // Runs until the line has been quiet for the given time; false if the firmware stopped.
    bool RunUntilQuiet(std::uint64_t quietNs);

    // For measuring the firmware itself: one instruction at a time, and where it stands.
    void Step();
    std::uint64_t Cycle() const;
    std::uint16_t StackPointer() const;

    bool LedOn() const { return m_led; }
    int LedChanges() const { return m_ledChanges; }

private:
    static void OnUartByte(avr_irq_t* irq, std::uint32_t value, void* param);
    static void OnLedPin(avr_irq_t* irq, std::uint32_t value, void* param);

    avr_t* m_avr = nullptr;
    std::vector<std::uint8_t> m_sent;
    std::vector<std::uint64_t> m_sentAtNs;
    bool m_led = false;
    int m_ledChanges = 0;
};

} // namespace tessary_test
