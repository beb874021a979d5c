#include "lcd/lcd_controller.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::uint8_t kSpace = 0x20;
constexpr std::int32_t kLine2Base = 0x40; // controller address of line 2, position 0

// Instruction bits that carry a setting; every other bit below the opcode has no effect here.
constexpr std::uint8_t kEntryIncrementBit = 0x02;
constexpr std::uint8_t kDisplayOnBit = 0x04;
constexpr std::uint8_t kShiftDisplayBit = 0x08;
constexpr std::uint8_t kShiftRightBit = 0x04;
constexpr std::uint8_t kEightBitBit = 0x10;
constexpr std::uint8_t kCgramAddressMask = 0x3F;
constexpr std::uint8_t kDdramAddressMask = 0x7F;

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

void CLcdController::Execute(const BusTransfer& transfer) {
    if (transfer.rw) {
        return; // busy-flag and data reads leave the controller as it is
    }
    if (transfer.rs) {
        WriteData(transfer.value);
    } else {
        ExecuteInstruction(transfer.value);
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

// The opcode is the highest set bit; the bits below it are the instruction's arguments.
void CLcdController::ExecuteInstruction(std::uint8_t value) {
    switch (static_cast<int>(std::bit_width(value))) {
    case 0:
        break;
    case 1:
        ClearDisplay();
        break;
    case 2:
        m_addressCounter = 0; // return home
        break;
    case 3:
        m_increment = (value & kEntryIncrementBit) != 0;
        break;
    case 4:
        m_displayOn = (value & kDisplayOnBit) != 0;
        break;
    case 5:
        ShiftCursor(value);
        break;
    case 6:
        m_eightBitInterface = (value & kEightBitBit) != 0;
        break;
    case 7:
        // No character-generator store: the data writes that follow land in line 1 by the counter.
        m_addressCounter = value & kCgramAddressMask;
        break;
    default:
        m_addressCounter = value & kDdramAddressMask;
        break;
    }
}

void CLcdController::ShiftCursor(std::uint8_t value) {
    if ((value & kShiftDisplayBit) != 0) {
        return; // display shifts are not modelled
    }
    m_addressCounter = SteppedCounter(m_addressCounter, (value & kShiftRightBit) != 0);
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
