// The decoder read against the datasheet's instruction table, written here as the table writes
// it: each instruction's bit pattern, D7 first, with letters for its fields.
#include "bus/hd44780.h"
#include "lcd/module_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace {

using hd44780::Instruction;
using hd44780::Kind;

// One field of a pattern: the letter that marks its bits and what the decoder gives for it.
struct Field {
    char letter;
    std::function<unsigned(const Instruction&)> read;
};

struct TableRow {
    Kind kind;
    std::string_view pattern; // 8 characters: '0' and '1' must match, a letter is a field, '-' is ignored
    std::vector<Field> fields;
};

unsigned Flag(bool on) {
    return on ? 1U : 0U;
}

const std::vector<TableRow>& InstructionTable() {
    static const std::vector<TableRow> table = {
        {Kind::None, "00000000", {}},
        {Kind::ClearDisplay, "00000001", {}},
        {Kind::ReturnHome, "0000001-", {}},
        {Kind::EntryModeSet,
         "000001IS",
         {{'I', [](const Instruction& i) { return Flag(i.Increment()); }},
          {'S', [](const Instruction& i) { return Flag(i.ShiftOnWrite()); }}}},
        {Kind::DisplayControl,
         "00001DCB",
         {{'D', [](const Instruction& i) { return Flag(i.DisplayOn()); }},
          {'C', [](const Instruction& i) { return Flag(i.CursorOn()); }},
          {'B', [](const Instruction& i) { return Flag(i.BlinkOn()); }}}},
        {Kind::CursorOrDisplayShift,
         "0001SR--",
         {{'S', [](const Instruction& i) { return Flag(i.ShiftsDisplay()); }},
          {'R', [](const Instruction& i) { return Flag(i.ShiftsRight()); }}}},
        {Kind::FunctionSet,
         "001DNF--",
         {{'D', [](const Instruction& i) { return Flag(i.EightBit()); }},
          {'N', [](const Instruction& i) { return Flag(i.TwoLines()); }},
          {'F', [](const Instruction& i) { return Flag(i.TallFont()); }}}},
        {Kind::SetCgramAddress, "01AAAAAA", {{'A', [](const Instruction& i) { return unsigned{i.CgramAddress()}; }}}},
        {Kind::SetDdramAddress, "1AAAAAAA", {{'A', [](const Instruction& i) { return unsigned{i.DdramAddress()}; }}}},
    };
    return table;
}

bool Matches(std::string_view pattern, unsigned value) {
    for (std::size_t bit = 0; bit < 8; ++bit) {
        const char c = pattern[bit];
        const unsigned set = (value >> (7 - bit)) & 1U;
        if ((c == '0' && set != 0) || (c == '1' && set == 0)) {
            return false;
        }
    }
    return true;
}

// The bits under a field's letter, D7 first, as one number.
unsigned FieldBits(std::string_view pattern, char letter, unsigned value) {
    unsigned bits = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) {
        if (pattern[bit] == letter) {
            bits = (bits << 1U) | ((value >> (7 - bit)) & 1U);
        }
    }
    return bits;
}

TEST(Hd44780Decoder, EveryInstructionByteIsTheTablesOneRowWithItsFields) {
    for (unsigned value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const Instruction decoded = hd44780::Decode({false, false, byte});
        int matches = 0;
        for (const TableRow& row : InstructionTable()) {
            if (!Matches(row.pattern, value)) {
                continue;
            }
            ++matches;
            EXPECT_EQ(decoded.kind, row.kind) << "value " << value << " is " << row.pattern;
            for (const Field& field : row.fields) {
                EXPECT_EQ(field.read(decoded), FieldBits(row.pattern, field.letter, value))
                    << row.pattern << " field " << field.letter << " of value " << value;
            }
        }
        EXPECT_EQ(matches, 1) << "value " << value;
        EXPECT_EQ(decoded.value, byte);
    }
}

TEST(Hd44780Decoder, ReadsAndDataAreTheirOwnKindsWhateverTheByte) {
    for (unsigned value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const Instruction busy = hd44780::Decode({false, true, byte});
        EXPECT_EQ(busy.kind, Kind::ReadBusyFlagAndAddress);
        EXPECT_EQ(busy.Busy(), value >= 0x80) << value;
        EXPECT_EQ(busy.AddressCounter(), value & 0x7FU) << value;
        EXPECT_EQ(hd44780::Decode({true, false, byte}).kind, Kind::WriteData);
        EXPECT_EQ(hd44780::Decode({true, true, byte}).kind, Kind::ReadData);
    }
}

// The opcode constants that hosts build instructions from are the table's opcodes: alone, each
// decodes to its own kind with every field clear.
TEST(Hd44780Decoder, OpcodeConstantsAreTheTablesOpcodes) {
    const std::pair<std::uint8_t, std::string_view> opcodes[] = {
        {hd44780::kClearDisplay, "00000001"},         {hd44780::kReturnHome, "0000001-"},
        {hd44780::kEntryModeSet, "000001IS"},         {hd44780::kDisplayControl, "00001DCB"},
        {hd44780::kCursorOrDisplayShift, "0001SR--"}, {hd44780::kFunctionSet, "001DNF--"},
        {hd44780::kSetCgramAddress, "01AAAAAA"},      {hd44780::kSetDdramAddress, "1AAAAAAA"},
    };
    for (const auto& [opcode, pattern] : opcodes) {
        for (const TableRow& row : InstructionTable()) {
            if (row.pattern == pattern) {
                EXPECT_TRUE(Matches(pattern, opcode)) << pattern;
                EXPECT_EQ(FieldBits(pattern, '-', opcode), 0U) << pattern;
                for (const Field& field : row.fields) {
                    EXPECT_EQ(field.read(hd44780::Decode({false, false, opcode})), 0U) << pattern;
                }
            }
        }
    }
}

// Which RAM the transfer log takes data writes to must be where the module model puts them,
// after every instruction byte, from either RAM.
TEST(Hd44780Decoder, SelectedRamIsWhereTheModuleModelWritesNext) {
    for (const bool fromCgram : {false, true}) {
        for (unsigned value = 0; value < 256; ++value) {
            CModuleController model;
            model.Execute({false, false, fromCgram ? hd44780::kSetCgramAddress : hd44780::kSetDdramAddress});
            const BusTransfer transfer{false, false, static_cast<std::uint8_t>(value)};
            model.Execute(transfer);
            bool toCgram = fromCgram;
            switch (hd44780::Decode(transfer).SelectedRam()) {
            case hd44780::Ram::Cgram:
                toCgram = true;
                break;
            case hd44780::Ram::Ddram:
                toCgram = false;
                break;
            case hd44780::Ram::Unchanged:
                break;
            }
            EXPECT_EQ(model.AddressesCgram(), toCgram) << "value " << value << (fromCgram ? " from CGRAM" : "");
        }
    }
}

} // namespace
