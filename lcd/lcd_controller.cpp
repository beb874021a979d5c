#include "lcd/lcd_controller.h"

#include "bus/hd44780.h"

#include <algorithm>

namespace {

using hd44780::Kind;

constexpr std::uint8_t kSpace = 0x20;
constexpr std::int32_t kLine2Base = 0x40; // controller address of line 2, position 0

// What a row or line number outside 0..1 reads as.
constexpr std::array<std::uint8_t, CLcdController::kLineLength> kNoCodes{};

bool IsRowNumber(int row) {
    return row >= 0 && row < CLcdController::kRows;
}

std::size_t RowIndex(int row) {
    return static_cast<std::size_t>(row);
}

} // namespace

void CLcdController::Reset() {
    for (auto& line : m_ddram) {
        line.fill(kSpace);
    }
    m_addressCounter = 0;
    m_increment = true;
    m_displayOn = false;
    m_eightBitInterface = true;
}

// Reads and data writes, most of the traffic, take the short way; instructions the long one.
void CLcdController::Execute(const BusTransfer& transfer) {
    const hd44780::Instruction instruction = hd44780::Decode(transfer);
    switch (instruction.kind) {
    case Kind::WriteData:
        WriteData(instruction.value);
        return;
    case Kind::ReadBusyFlagAndAddress:
    case Kind::ReadData:
        return; // reads leave the controller as it is
    default:
        ExecuteInstruction(instruction);
        return;
    }
}

void CLcdController::ClearDisplay() {
    for (auto& line : m_ddram) {
        line.fill(kSpace);
    }
    m_addressCounter = 0; // I/D, D and DL stay as they are
}

void CLcdController::RefreshVisibleRows() {
    for (std::size_t row = 0; row < m_visibleRows.size(); ++row) {
        std::copy_n(m_ddram[row].begin(), kVisibleColumns, m_visibleRows[row].begin());
    }
}

std::span<const std::uint8_t, CLcdController::kVisibleColumns> CLcdController::VisibleRow(int row) const {
    if (!IsRowNumber(row)) {
        return std::span(kNoCodes).first<kVisibleColumns>();
    }
    return m_visibleRows[RowIndex(row)];
}

void CLcdController::SetVisibleRow(int row, std::span<const std::uint8_t, kVisibleColumns> codes) {
    if (IsRowNumber(row)) {
        std::copy(codes.begin(), codes.end(), m_visibleRows[RowIndex(row)].begin());
    }
}

std::span<const std::uint8_t, CLcdController::kLineLength> CLcdController::DdramLine(int line) const {
    if (!IsRowNumber(line)) {
        return kNoCodes;
    }
    return m_ddram[RowIndex(line)];
}

// Only the fields named here have an effect; every other field of an instruction is ignored.
void CLcdController::ExecuteInstruction(hd44780::Instruction instruction) {
    switch (instruction.kind) {
    case Kind::ClearDisplay:
        ClearDisplay();
        break;
    case Kind::ReturnHome:
        m_addressCounter = 0;
        break;
    case Kind::EntryModeSet:
        m_increment = instruction.Increment();
        break;
    case Kind::DisplayControl:
        m_displayOn = instruction.DisplayOn();
        break;
    case Kind::CursorOrDisplayShift:
        ShiftCursor(instruction);
        break;
    case Kind::FunctionSet:
        m_eightBitInterface = instruction.EightBit();
        break;
    case Kind::SetCgramAddress:
        // No character-generator store: the data writes that follow land in line 1 by the counter.
        m_addressCounter = instruction.CgramAddress();
        break;
    case Kind::SetDdramAddress:
        m_addressCounter = instruction.DdramAddress();
        break;
    default:
        break; // no instruction (0x00)
    }
}

void CLcdController::ShiftCursor(const hd44780::Instruction& instruction) {
    if (instruction.ShiftsDisplay()) {
        return; // display shifts are not modelled
    }
    m_addressCounter = SteppedCounter(m_addressCounter, instruction.ShiftsRight());
}

void CLcdController::WriteData(std::uint8_t value) {
    std::uint8_t* const cell = CellAt(m_addressCounter);
    if (cell == nullptr) {
        return; // outside both lines: dropped, and the counter stays
    }
    *cell = value;
    m_addressCounter = SteppedCounter(m_addressCounter, m_increment);
}

std::uint8_t* CLcdController::CellAt(std::int32_t address) {
    if (address >= 0 && address < kLineLength) {
        return &m_ddram[0][static_cast<std::size_t>(address)];
    }
    // Compared before subtracting, so no counter value can overflow here.
    if (address >= kLine2Base && address < kLine2Base + kLineLength) {
        return &m_ddram[1][static_cast<std::size_t>(address - kLine2Base)];
    }
    return nullptr;
}
