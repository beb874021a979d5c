#pragma once
// Model of an HD44780-compatible controller driving a 2 x 16 display: the subset of
// its state that changes what the panel shows.

#include "bus/bus_transfer.h"
#include "bus/hd44780.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>

class CLcdController {
public:
    static constexpr int kLineLength = 40;
    static constexpr int kVisibleColumns = 16;
    static constexpr int kRows = 2;
    using Row = std::array<std::uint8_t, kVisibleColumns>;

    // A new model holds zeros everywhere (display off, 4-bit interface); Reset gives the power-on values.
    CLcdController() = default;

    void Reset();
    void Execute(const BusTransfer& transfer);
    void ClearDisplay();
    void RefreshVisibleRows();

    // Row and line numbers are 0 or 1. Any other number reads as a row of zero codes, and
    // SetVisibleRow ignores it.
    std::span<const std::uint8_t, kVisibleColumns> VisibleRow(int row) const;
    void SetVisibleRow(int row, std::span<const std::uint8_t, kVisibleColumns> codes);
    std::span<const std::uint8_t, kLineLength> DdramLine(int line) const;

    bool IsDisplayOn() const { return m_displayOn; }
    bool IsEightBitInterface() const { return m_eightBitInterface; }
    bool IsIncrement() const { return m_increment; }
    std::int32_t AddressCounter() const { return m_addressCounter; }

    // One step of the address counter. The counter never wraps, but billions of cursor shifts in one
    // direction must not overflow it either, so a step stops at the ends of its type.
    static constexpr std::int32_t SteppedCounter(std::int32_t counter, bool forward) {
        if (forward) {
            return counter == std::numeric_limits<std::int32_t>::max() ? counter : counter + 1;
        }
        return counter == std::numeric_limits<std::int32_t>::min() ? counter : counter - 1;
    }

private:
    void ExecuteInstruction(hd44780::Instruction instruction);
    void ShiftCursor(const hd44780::Instruction& instruction);
    void WriteData(std::uint8_t value);
    std::uint8_t* CellAt(std::int32_t address);

    std::array<std::array<std::uint8_t, kLineLength>, kRows> m_ddram{};
    std::int32_t m_addressCounter = 0;
    bool m_increment = false;
    bool m_displayOn = false;
    bool m_eightBitInterface = false;
    std::array<Row, kRows> m_visibleRows{};
};
