#include "lcd/module_controller.h"

#include <bit>

namespace {

constexpr int kLine2Base = 0x40;
constexpr int kLineLength1 = 80; // the one line of 1-line mode
constexpr int kAddressSpace = 0x80;

constexpr std::uint8_t kIncrementBit = 0x02;
constexpr std::uint8_t kShiftBit = 0x01;
constexpr std::uint8_t kDisplayBit = 0x04;
constexpr std::uint8_t kCursorBit = 0x02;
constexpr std::uint8_t kBlinkBit = 0x01;
constexpr std::uint8_t kShiftDisplayBit = 0x08;
constexpr std::uint8_t kRightBit = 0x04;
constexpr std::uint8_t kEightBitBit = 0x10;
constexpr std::uint8_t kTwoLineBit = 0x08;
constexpr std::uint8_t kTallFontBit = 0x04;
constexpr std::uint8_t kCgramMask = 0x3F;
constexpr std::uint8_t kDdramMask = 0x7F;

constexpr int Wrapped(int value, int period) {
    return ((value % period) + period) % period;
}

} // namespace

void CModuleController::Reset() {
    m_ddram.fill(kSpace);
    m_cgram.fill(0);
    m_address = 0;
    m_cgramSelected = false;
    m_increment = true;
    m_shiftOnWrite = false;
    m_displayOn = false;
    m_cursorOn = false;
    m_blinkOn = false;
    m_eightBit = true;
    m_twoLine = false;
    m_tallFont = false;
    m_shift = 0;
    ++m_generation;
}

void CModuleController::Execute(const BusTransfer& transfer) {
    if (transfer.rw) {
        if (transfer.rs) {
            ReadData();
        }
        return; // a busy-flag read changes nothing
    }
    ++m_generation;
    if (transfer.rs) {
        WriteData(transfer.value);
    } else {
        ExecuteInstruction(transfer.value);
    }
}

std::uint8_t CModuleController::ReadData() {
    std::uint8_t value = kSpace;
    if (m_cgramSelected) {
        value = m_cgram[m_address];
    } else if (const int index = DdramIndex(m_address); index >= 0) {
        value = m_ddram[static_cast<std::size_t>(index)];
    }
    StepCounter(m_increment); // reads never shift the display
    ++m_generation;
    return value;
}

int CModuleController::ShownAddress(std::uint8_t address) const {
    if (!m_twoLine) {
        if (address >= kLine2Base) {
            return -1;
        }
        return Wrapped(address + m_shift, kLineLength1);
    }
    const int base = address >= kLine2Base ? kLine2Base : 0;
    return base + Wrapped(address - base + m_shift, kLineLength2);
}

int CModuleController::ShownCode(std::uint8_t address) const {
    const int shown = ShownAddress(address);
    if (shown < 0) {
        return -1;
    }
    return m_ddram[static_cast<std::size_t>(DdramIndex(static_cast<std::uint8_t>(shown)))];
}

// The opcode is the highest set bit; the bits below it are the instruction's arguments.
void CModuleController::ExecuteInstruction(std::uint8_t value) {
    switch (static_cast<int>(std::bit_width(value))) {
    case 0:
        break;
    case 1:
        ClearDisplay();
        break;
    case 2:
        ReturnHome();
        break;
    case 3:
        m_increment = (value & kIncrementBit) != 0;
        m_shiftOnWrite = (value & kShiftBit) != 0;
        break;
    case 4:
        m_displayOn = (value & kDisplayBit) != 0;
        m_cursorOn = (value & kCursorBit) != 0;
        m_blinkOn = (value & kBlinkBit) != 0;
        break;
    case 5:
        CursorOrDisplayShift(value);
        break;
    case 6:
        FunctionSet(value);
        break;
    case 7:
        m_address = value & kCgramMask;
        m_cgramSelected = true;
        break;
    default:
        m_address = value & kDdramMask;
        m_cgramSelected = false;
        break;
    }
}

void CModuleController::ClearDisplay() {
    m_ddram.fill(kSpace);
    m_address = 0;
    m_cgramSelected = false;
    m_increment = true; // the datasheet's clear sets I/D; S stays
    m_shift = 0;
}

void CModuleController::ReturnHome() {
    m_address = 0;
    m_cgramSelected = false;
    m_shift = 0;
}

void CModuleController::CursorOrDisplayShift(std::uint8_t value) {
    const bool right = (value & kRightBit) != 0;
    if ((value & kShiftDisplayBit) != 0) {
        ShiftDisplay(!right);
    } else {
        StepCounter(right);
    }
}

void CModuleController::FunctionSet(std::uint8_t value) {
    m_eightBit = (value & kEightBitBit) != 0;
    m_twoLine = (value & kTwoLineBit) != 0;
    m_tallFont = !m_twoLine && (value & kTallFontBit) != 0;
}

void CModuleController::WriteData(std::uint8_t value) {
    if (m_cgramSelected) {
        m_cgram[m_address] = value; // CGRAM writes never shift the display
        StepCounter(m_increment);
        return;
    }
    if (const int index = DdramIndex(m_address); index >= 0) {
        m_ddram[static_cast<std::size_t>(index)] = value;
    }
    StepCounter(m_increment);
    if (m_shiftOnWrite) {
        ShiftDisplay(m_increment); // increment moves the text left, under a cursor that seems to stand
    }
}

// The counter's roads: CGRAM 0x00-0x3F round; 2-line 0x27 <-> 0x40 and 0x67 <-> 0x00; 1-line
// 0x4F <-> 0x00; anywhere else one step of the 7-bit counter.
void CModuleController::StepCounter(bool forward) {
    const int step = forward ? 1 : -1;
    if (m_cgramSelected) {
        m_address = static_cast<std::uint8_t>((m_address + step) & (kCgramSize - 1));
        return;
    }
    int next = m_address + step;
    if (m_twoLine) {
        if (forward && m_address == 0x27) {
            next = 0x40;
        } else if (forward && m_address == 0x67) {
            next = 0x00;
        } else if (!forward && m_address == 0x40) {
            next = 0x27;
        } else if (!forward && m_address == 0x00) {
            next = 0x67;
        }
    } else if (forward && m_address == 0x4F) {
        next = 0x00;
    } else if (!forward && m_address == 0x00) {
        next = 0x4F;
    }
    m_address = static_cast<std::uint8_t>(next & (kAddressSpace - 1));
}

void CModuleController::ShiftDisplay(bool left) {
    m_shift = Wrapped(m_shift + (left ? 1 : -1), kLineLength1);
}

int CModuleController::DdramIndex(std::uint8_t address) const {
    if (!m_twoLine) {
        return address < kLineLength1 ? address : -1;
    }
    if (address < kLineLength2) {
        return address;
    }
    if (address >= kLine2Base && address < kLine2Base + kLineLength2) {
        return address - kLine2Base + kLineLength2;
    }
    return -1;
}
