#pragma once
// The HD44780 instruction set, as the datasheet's instruction table gives it, and the one decoder
// from a bus transfer to the instruction it is. The models, the transfer log and the width
// tracking all read transfers through it, so each bit is named here and nowhere else.
//
// Bit patterns are written D7 first, as in the table; "-" is a bit the instruction ignores.

#include "bus/bus_transfer.h"

#include <bit>
#include <cstdint>

namespace hd44780 {

// Instruction writes (RS 0, R/W 0): the opcode is the highest set bit, the bits below it are the
// instruction's fields.

// Clear display                    0 0 0 0 0 0 0 1
inline constexpr std::uint8_t kClearDisplay = 0x01;

// Return home                      0 0 0 0 0 0 1 -
inline constexpr std::uint8_t kReturnHome = 0x02;

// Entry mode set                   0 0 0 0 0 1 I/D S
inline constexpr std::uint8_t kEntryModeSet = 0x04;
inline constexpr std::uint8_t kIncrement = 0x02;    // I/D: 1 increment, 0 decrement
inline constexpr std::uint8_t kShiftOnWrite = 0x01; // S: a data write shifts the display

// Display on/off control           0 0 0 0 1 D C B
inline constexpr std::uint8_t kDisplayControl = 0x08;
inline constexpr std::uint8_t kDisplayOn = 0x04; // D
inline constexpr std::uint8_t kCursorOn = 0x02;  // C
inline constexpr std::uint8_t kBlinkOn = 0x01;   // B

// Cursor or display shift          0 0 0 1 S/C R/L - -
inline constexpr std::uint8_t kCursorOrDisplayShift = 0x10;
inline constexpr std::uint8_t kShiftDisplay = 0x08; // S/C: 1 shift the display, 0 move the cursor
inline constexpr std::uint8_t kShiftRight = 0x04;   // R/L: 1 right, 0 left

// Function set                     0 0 1 DL N F - -
inline constexpr std::uint8_t kFunctionSet = 0x20;
inline constexpr std::uint8_t kEightBit = 0x10; // DL: 1 8-bit interface, 0 4-bit
inline constexpr std::uint8_t kTwoLines = 0x08; // N: 1 two lines, 0 one line
inline constexpr std::uint8_t kTallFont = 0x04; // F: 1 5x10 dots, 0 5x8 dots

// Set CGRAM address                0 1 ACG ACG ACG ACG ACG ACG
inline constexpr std::uint8_t kSetCgramAddress = 0x40;
inline constexpr std::uint8_t kCgramAddressMask = 0x3F;

// Set DDRAM address                1 ADD ADD ADD ADD ADD ADD ADD
inline constexpr std::uint8_t kSetDdramAddress = 0x80;
inline constexpr std::uint8_t kDdramAddressMask = 0x7F;

// Read busy flag and address (RS 0, R/W 1)   BF AC AC AC AC AC AC AC
inline constexpr std::uint8_t kBusyFlag = 0x80;
inline constexpr std::uint8_t kAddressCounterMask = 0x7F;

// Write data to RAM (RS 1, R/W 0) and read data from RAM (RS 1, R/W 1) carry the whole byte.

// What a transfer asks of the controller. The instruction writes are numbered by the position of
// their opcode bit plus one, so an instruction byte's kind is the width of its highest set bit.
enum class Kind : std::uint8_t {
    None,                   // 0 0 0 0 0 0 0 0: no instruction of the table; changes nothing
    ClearDisplay,           // 0 0 0 0 0 0 0 1
    ReturnHome,             // 0 0 0 0 0 0 1 -
    EntryModeSet,           // 0 0 0 0 0 1 I/D S
    DisplayControl,         // 0 0 0 0 1 D C B
    CursorOrDisplayShift,   // 0 0 0 1 S/C R/L - -
    FunctionSet,            // 0 0 1 DL N F - -
    SetCgramAddress,        // 0 1 ACG ACG ACG ACG ACG ACG
    SetDdramAddress,        // 1 ADD ADD ADD ADD ADD ADD ADD
    ReadBusyFlagAndAddress, // RS 0, R/W 1: BF AC AC AC AC AC AC AC
    WriteData,              // RS 1, R/W 0
    ReadData,               // RS 1, R/W 1
};

static_assert(static_cast<int>(Kind::SetDdramAddress) == std::bit_width(kSetDdramAddress));
static_assert(static_cast<int>(Kind::FunctionSet) == std::bit_width(kFunctionSet));
static_assert(static_cast<int>(Kind::ClearDisplay) == std::bit_width(kClearDisplay));

// Where the data reads and writes after an instruction go.
enum class Ram : std::uint8_t { Unchanged, Ddram, Cgram };

// A transfer read as an instruction: its kind and the byte with its fields. A field is meaningful
// only for the kind that carries it.
struct Instruction {
    Kind kind = Kind::None;
    std::uint8_t value = 0;

    // Entry mode set
    constexpr bool Increment() const { return Has(kIncrement); }
    constexpr bool ShiftOnWrite() const { return Has(kShiftOnWrite); }
    // Display on/off control
    constexpr bool DisplayOn() const { return Has(kDisplayOn); }
    constexpr bool CursorOn() const { return Has(kCursorOn); }
    constexpr bool BlinkOn() const { return Has(kBlinkOn); }
    // Cursor or display shift
    constexpr bool ShiftsDisplay() const { return Has(kShiftDisplay); }
    constexpr bool ShiftsRight() const { return Has(kShiftRight); }
    // Function set
    constexpr bool EightBit() const { return Has(kEightBit); }
    constexpr bool TwoLines() const { return Has(kTwoLines); }
    constexpr bool TallFont() const { return Has(kTallFont); }
    // Set CGRAM address, set DDRAM address
    constexpr std::uint8_t CgramAddress() const { return value & kCgramAddressMask; }
    constexpr std::uint8_t DdramAddress() const { return value & kDdramAddressMask; }
    // Read busy flag and address
    constexpr bool Busy() const { return Has(kBusyFlag); }
    constexpr std::uint8_t AddressCounter() const { return value & kAddressCounterMask; }

    // Set CGRAM address sends the RAM accesses that follow to the character generator; set DDRAM
    // address, clear display and return home (both set DDRAM address 0) send them to the display.
    constexpr Ram SelectedRam() const {
        switch (kind) {
        case Kind::SetCgramAddress:
            return Ram::Cgram;
        case Kind::SetDdramAddress:
        case Kind::ClearDisplay:
        case Kind::ReturnHome:
            return Ram::Ddram;
        default:
            return Ram::Unchanged;
        }
    }

private:
    constexpr bool Has(std::uint8_t bit) const { return (value & bit) != 0; }
};

constexpr Kind KindOf(const BusTransfer& transfer) {
    if (transfer.rs) {
        return transfer.rw ? Kind::ReadData : Kind::WriteData;
    }
    if (transfer.rw) {
        return Kind::ReadBusyFlagAndAddress;
    }
    return static_cast<Kind>(std::bit_width(transfer.value));
}

constexpr Instruction Decode(const BusTransfer& transfer) {
    return {KindOf(transfer), transfer.value};
}

} // namespace hd44780
