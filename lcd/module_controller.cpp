#include "lcd/module_controller.h"

namespace {

using hd44780::Kind;

constexpr int kLine2Base = 0x40;
constexpr int kLineLength1 = 80; // the one line of 1-line mode
constexpr int kAddressSpace = 0x80;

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

// Reads and data writes, most of the traffic, take the short way; instructions the long one.
void CModuleController::Execute(const BusTransfer& transfer) {
    const hd44780::Instruction instruction = hd44780::Decode(transfer);
    switch (instruction.kind) {
    case Kind::ReadBusyFlagAndAddress:
        return; // changes nothing
    case Kind::ReadData:
        ReadData();
        return;
    case Kind::WriteData:
        ++m_generation;
        WriteData(instruction.value);
        return;
    default:
        ++m_generation;
        ExecuteInstruction(instruction);
        return;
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

void CModuleController::ExecuteInstruction(hd44780::Instruction instruction) {
    switch (instruction.kind) {
    case Kind::ClearDisplay:
        ClearDisplay();
        break;
    case Kind::ReturnHome:
        ReturnHome();
        break;
    case Kind::EntryModeSet:
        m_increment = instruction.Increment();
        m_shiftOnWrite = instruction.ShiftOnWrite();
        break;
    case Kind::DisplayControl:
        m_displayOn = instruction.DisplayOn();
        m_cursorOn = instruction.CursorOn();
        m_blinkOn = instruction.BlinkOn();
        break;
    case Kind::CursorOrDisplayShift:
        CursorOrDisplayShift(instruction);
        break;
    case Kind::FunctionSet:
        FunctionSet(instruction);
        break;
    case Kind::SetCgramAddress:
        m_address = instruction.CgramAddress();
        m_cgramSelected = true;
        break;
    case Kind::SetDdramAddress:
        m_address = instruction.DdramAddress();
        m_cgramSelected = false;
        break;
    default:
        break; // no instruction (0x00)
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

void CModuleController::CursorOrDisplayShift(const hd44780::Instruction& instruction) {
    const bool right = instruction.ShiftsRight();
    if (instruction.ShiftsDisplay()) {
        ShiftDisplay(!right);
    } else {
        StepCounter(right);
    }
}

void CModuleController::FunctionSet(const hd44780::Instruction& instruction) {
    m_eightBit = instruction.EightBit();
    m_twoLine = instruction.TwoLines();
    m_tallFont = !m_twoLine && instruction.TallFont();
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
