#pragma once
// Model of an HD44780-compatible controller driving a 2 x 16 display: the subset of
// its state that changes what the panel shows.

#include "link/bus_frame.h"

#include <array>
#include <cstdint>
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

    std::span<const std::uint8_t, kVisibleColumns> VisibleRow(int row) const;
    void SetVisibleRow(int row, std::span<const std::uint8_t, kVisibleColumns> codes);
    std::span<const std::uint8_t, kLineLength> DdramLine(int line) const;

    bool IsDisplayOn() const { return m_displayOn; }
    bool IsEightBitInterface() const { return m_eightBitInterface; }
    bool IsIncrement() const { return m_increment; }
    std::int32_t AddressCounter() const { return m_addressCounter; }

private:
    void ExecuteInstruction(std::uint8_t value);
    void WriteData(std::uint8_t value);

    std::array<std::array<std::uint8_t, kLineLength>, kRows> m_ddram{};
    std::int32_t m_addressCounter = 0;
    bool m_increment = false;
    bool m_displayOn = false;
    bool m_eightBitInterface = false;
    std::array<Row, kRows> m_visibleRows{};
};
