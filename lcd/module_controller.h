#pragma once
// A model of an HD44780U module's controller as its datasheet describes it: 80 bytes of display
// RAM (DDRAM) with the 1-line and 2-line address maps, 64 bytes of character-generator RAM
// (CGRAM), one address counter for both, entry mode, display, cursor and blink, display shift,
// function set, data reads and the busy flag. It runs beside CLcdController, which stays the
// classic view's model, and follows the same transfers.
//
// Choices where the datasheet says nothing:
// - Power-on: the internal reset (8-bit, 1 line, 5x8, display, cursor and blink off, increment,
//   no shift) after which DDRAM holds spaces, as the reset's display clear leaves it, and CGRAM
//   holds zeros (a real chip's CGRAM powers up with arbitrary bits; blank patterns show that).
// - DDRAM storage: address a is byte a in 1-line mode; in 2-line mode 0x00-0x27 are bytes 0-39
//   and 0x40-0x67 bytes 40-79. So switching N keeps the bytes and 0x28 (1-line) is 0x40 (2-line).
// - An address outside the lines (2-line 0x28-0x3F and 0x68-0x7F, 1-line 0x50-0x7F) is held
//   by the 7-bit counter as set: a write there stores nothing, a read gives 0x20, and the counter
//   still steps by one, wrapping 0x7F <-> 0x00, so it drifts back into a line.
// - The cursor and blink show only while the counter addresses DDRAM.
// - A cursor shift while the counter addresses CGRAM moves it on the 6-bit CGRAM road.
// - F (5x10 font) is kept, but the glass has 5x8 cells: every character draws from its first
//   8 pattern rows and CGRAM codes use code & 7 as in 5x8 mode. With 2 lines F is ignored, as the
//   datasheet says.
// - In 1-line mode the glass cells wired to line 2 (0x40 on) stay dark; line 1's cells show the
//   80-position line.
// - The interface width DL is state only: frame sizes follow the classic model, as the poller does.

#include "bus/bus_transfer.h"
#include "bus/hd44780.h"

#include <array>
#include <cstdint>
#include <span>

class CModuleController {
public:
    static constexpr int kDdramSize = 80;
    static constexpr int kCgramSize = 64;
    static constexpr int kLineLength2 = 40; // each line's length in 2-line mode
    static constexpr std::uint8_t kSpace = 0x20;

    // A new model is in the power-on state.
    CModuleController() { Reset(); }

    void Reset();
    void Execute(const BusTransfer& transfer);
    // A data read as the host sees it: the RAM byte at the counter; the counter then steps.
    std::uint8_t ReadData();
    // Busy flag (never busy here) in bit 7 and the counter in bits 6-0; changes nothing.
    std::uint8_t ReadBusyFlagAndAddress() const { return m_address; }

    // The code the glass shows at a DDRAM address after the display shift; nothing is shown (-1)
    // when the cell's line is not driven (line 2 in 1-line mode). address is an unshifted address.
    int ShownCode(std::uint8_t address) const;
    // The shifted address the cell with unshifted address shows, or -1 when not driven.
    int ShownAddress(std::uint8_t address) const;
    // Pattern row r (0-7) of a CGRAM character code (0x00-0x0F, code & 7 picks the pattern).
    std::uint8_t CgramRow(std::uint8_t code, int row) const {
        return m_cgram[static_cast<std::size_t>(((code & 0x07U) << 3U) | static_cast<unsigned>(row))];
    }
    static bool IsCgramCode(std::uint8_t code) { return code < 0x10; }

    std::span<const std::uint8_t, kDdramSize> Ddram() const { return m_ddram; }
    std::span<const std::uint8_t, kCgramSize> Cgram() const { return m_cgram; }
    std::uint8_t AddressCounter() const { return m_address; }
    bool AddressesCgram() const { return m_cgramSelected; }
    bool IsIncrement() const { return m_increment; }
    bool ShiftsOnWrite() const { return m_shiftOnWrite; }
    bool IsDisplayOn() const { return m_displayOn; }
    bool IsCursorOn() const { return m_cursorOn; }
    bool IsBlinkOn() const { return m_blinkOn; }
    bool IsEightBitInterface() const { return m_eightBit; }
    bool IsTwoLine() const { return m_twoLine; }
    bool IsTallFont() const { return m_tallFont; }
    // Display shift: the address shown in a line's first position, counted from the line's start.
    int DisplayShift() const { return m_twoLine ? m_shift % kLineLength2 : m_shift; }
    // Goes up by one with every transfer that may change what the glass shows.
    std::uint32_t Generation() const { return m_generation; }

private:
    void ExecuteInstruction(hd44780::Instruction instruction);
    void ClearDisplay();
    void ReturnHome();
    void CursorOrDisplayShift(const hd44780::Instruction& instruction);
    void FunctionSet(const hd44780::Instruction& instruction);
    void WriteData(std::uint8_t value);
    void StepCounter(bool forward);
    void ShiftDisplay(bool left);
    // Index into m_ddram of a DDRAM address, or -1 outside the lines.
    int DdramIndex(std::uint8_t address) const;

    std::array<std::uint8_t, kDdramSize> m_ddram{};
    std::array<std::uint8_t, kCgramSize> m_cgram{};
    std::uint8_t m_address = 0; // 7 bits; 6 while CGRAM is addressed
    bool m_cgramSelected = false;
    bool m_increment = true;
    bool m_shiftOnWrite = false;
    bool m_displayOn = false;
    bool m_cursorOn = false;
    bool m_blinkOn = false;
    bool m_eightBit = true;
    bool m_twoLine = false;
    bool m_tallFont = false;
    int m_shift = 0; // 0-79: a shift left adds one; 2-line mode reads it modulo 40
    std::uint32_t m_generation = 0;
};
