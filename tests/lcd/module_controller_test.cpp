// The module model against the HD44780U datasheet: counter roads, CGRAM, shifts, wrap and clear,
// and the address maps of the glass sizes.
#include "lcd/module_controller.h"
#include "lcd/module_size.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

BusTransfer I(std::uint8_t value) {
    return {false, false, value};
}
BusTransfer D(std::uint8_t value) {
    return {true, false, value};
}
BusTransfer ReadData() {
    return {true, true, 0};
}
BusTransfer ReadBusy() {
    return {false, true, 0x80};
}

std::vector<BusTransfer> Repeated(BusTransfer transfer, int count) {
    return std::vector<BusTransfer>(static_cast<std::size_t>(count), transfer);
}

struct SequenceCase {
    std::string name;
    std::vector<BusTransfer> transfers;
    int counter;
    std::vector<std::pair<int, std::uint8_t>> ddram; // byte index, value; every other byte stays a space
    std::vector<std::pair<int, std::uint8_t>> cgram; // every other byte stays 0
    std::optional<int> shift;
    std::optional<bool> increment;
    std::optional<bool> addressesCgram;
};

void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<BusTransfer> Joined(std::initializer_list<std::vector<BusTransfer>> parts) {
    std::vector<BusTransfer> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const SequenceCase kSequences[] = {
    {"TwoLineIncrementGoesFrom27To40",
     {I(0x38), I(0xA7), D('a'), D('b')},
     0x41,
     {{39, 'a'}, {40, 'b'}},
     {},
     0,
     {},
     false},
    {"TwoLineIncrementGoesFrom67To00", {I(0x38), I(0xE7), D('x')}, 0x00, {{79, 'x'}}, {}, 0, {}, {}},
    {"TwoLineDecrementGoesFrom40To27", {I(0x38), I(0x04), I(0xC0), D('p')}, 0x27, {{40, 'p'}}, {}, 0, false, {}},
    {"TwoLineDecrementGoesFrom00To67", {I(0x38), I(0x04), I(0x80), D('q')}, 0x67, {{0, 'q'}}, {}, {}, {}, {}},
    {"OneLineIncrementGoesFrom4FTo00", {I(0x30), I(0xCF), D('z')}, 0x00, {{79, 'z'}}, {}, {}, {}, {}},
    {"OneLineDecrementGoesFrom00To4F", {I(0x30), I(0x04), I(0x80), D('y')}, 0x4F, {{0, 'y'}}, {}, {}, {}, {}},
    {"OneLineAddress28IsTheByteOfTwoLineAddress40",
     {I(0x30), I(0xA8), D('k'), I(0x38), I(0xC0), D('m')},
     0x41,
     {{40, 'm'}},
     {},
     {},
     {},
     {}},
    {"OneLineRunPassesFrom27To28", {I(0x30), I(0xA7), D('1'), D('2')}, 0x29, {{39, '1'}, {40, '2'}}, {}, {}, {}, {}},
    {"CgramCounterGoesRoundAt64", {I(0x7F), D(0x11), D(0x12)}, 0x01, {}, {{63, 0x11}, {0, 0x12}}, 0, {}, true},
    {"CgramDecrementGoesFrom00To3F", {I(0x04), I(0x40), D(0x1F)}, 0x3F, {}, {{0, 0x1F}}, {}, {}, true},
    {"CgramKeepsAllEightBits", {I(0x48), D(0xE5)}, 0x09, {}, {{8, 0xE5}}, {}, {}, {}},
    {"CgramWritesNeverShiftTheDisplay",
     {I(0x07), I(0x40), D(0x01), D(0x02)},
     0x02,
     {},
     {{0, 0x01}, {1, 0x02}},
     0,
     {},
     {}},
    {"SetDdramAddressLeavesCgram", {I(0x40), I(0x80), D('a')}, 0x01, {{0, 'a'}}, {}, {}, {}, false},
    {"WriteWithIncrementAndShiftMovesTheDisplayLeft",
     {I(0x38), I(0x07), I(0x80), D('a'), D('b')},
     0x02,
     {{0, 'a'}, {1, 'b'}},
     {},
     2,
     {},
     {}},
    {"WriteWithDecrementAndShiftMovesTheDisplayRight",
     {I(0x38), I(0x05), I(0x80), D('a')},
     0x67,
     {{0, 'a'}},
     {},
     39,
     {},
     {}},
    {"DisplayShiftLeftGoesRoundAt40WithTwoLines", Joined({{I(0x38)}, Repeated(I(0x18), 41)}), 0x00, {}, {}, 1, {}, {}},
    {"DisplayShiftLeftGoesRoundAt80WithOneLine", Joined({{I(0x30)}, Repeated(I(0x18), 41)}), 0x00, {}, {}, 41, {}, {}},
    {"DisplayShiftRightFromHomeWithOneLineShows4FFirst", {I(0x30), I(0x1C)}, 0x00, {}, {}, 79, {}, {}},
    {"DisplayShiftLeavesTheCounter", {I(0x38), I(0x85), I(0x18), I(0x1C), I(0x1C)}, 0x05, {}, {}, 39, {}, {}},
    {"CursorShiftRightGoesFrom27To40", {I(0x38), I(0xA7), I(0x14)}, 0x40, {}, {}, 0, {}, {}},
    {"CursorShiftLeftGoesFrom40To27", {I(0x38), I(0xC0), I(0x10)}, 0x27, {}, {}, {}, {}, {}},
    {"CursorShiftLeftOnCgramGoesFrom00To3F", {I(0x40), I(0x10)}, 0x3F, {}, {}, {}, {}, true},
    {"ClearFillsSpacesSetsIncrementAndHomesTheShift",
     {I(0x38), I(0x06), D('a'), I(0xC3), D('b'), I(0x04), I(0x18), I(0x18), I(0x01)},
     0x00,
     {},
     {},
     0,
     true,
     false},
    {"ClearLeavesCgram", {I(0x40), D(0x0A), I(0x01)}, 0x00, {}, {{0, 0x0A}}, {}, {}, false},
    {"ReturnHomeKeepsTheRamAndEndsTheShift", {I(0x38), D('a'), I(0x18), I(0x03)}, 0x00, {{0, 'a'}}, {}, 0, {}, {}},
    {"ReturnHomeFromCgramGoesToDdram", {I(0x44), I(0x02), D('h')}, 0x01, {{0, 'h'}}, {}, {}, {}, false},
    {"AddressBetweenTheLinesStoresNothingAndSteps", {I(0x38), I(0xA8), D('w'), D('w')}, 0x2A, {}, {}, 0, {}, {}},
    {"AddressBeyondLineTwoStepsRoundTo00", {I(0x38), I(0xFF), D('w'), D('v')}, 0x01, {{0, 'v'}}, {}, {}, {}, {}},
    {"DataReadStepsTheCounterAndNeverShifts",
     {I(0x38), I(0x07), I(0xA7), ReadData(), ReadData()},
     0x41,
     {},
     {},
     0,
     {},
     {}},
    {"DataReadOnCgramStepsItsRoad", {I(0x7F), ReadData()}, 0x00, {}, {}, {}, {}, true},
    {"BusyFlagReadChangesNothing", {I(0x38), I(0x85), ReadBusy(), ReadBusy()}, 0x05, {}, {}, 0, {}, {}},
    {"InstructionZeroChangesNothing", {I(0x38), I(0x83), I(0x00)}, 0x03, {}, {}, 0, {}, {}},
};

class ModuleSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ModuleSequenceTest, EndsInTheDatasheetsState) {
    const SequenceCase& c = GetParam();
    CModuleController model;
    for (const BusTransfer& transfer : c.transfers) {
        model.Execute(transfer);
    }
    EXPECT_EQ(model.AddressCounter(), c.counter);
    for (int i = 0; i < CModuleController::kDdramSize; ++i) {
        std::uint8_t expected = CModuleController::kSpace;
        for (const auto& [index, value] : c.ddram) {
            expected = index == i ? value : expected;
        }
        EXPECT_EQ(model.Ddram()[static_cast<std::size_t>(i)], expected) << "DDRAM byte " << i;
    }
    for (int i = 0; i < CModuleController::kCgramSize; ++i) {
        std::uint8_t expected = 0;
        for (const auto& [index, value] : c.cgram) {
            expected = index == i ? value : expected;
        }
        EXPECT_EQ(model.Cgram()[static_cast<std::size_t>(i)], expected) << "CGRAM byte " << i;
    }
    if (c.shift) {
        EXPECT_EQ(model.DisplayShift(), *c.shift);
    }
    if (c.increment) {
        EXPECT_EQ(model.IsIncrement(), *c.increment);
    }
    if (c.addressesCgram) {
        EXPECT_EQ(model.AddressesCgram(), *c.addressesCgram);
    }
}

INSTANTIATE_TEST_SUITE_P(Datasheet, ModuleSequenceTest, ::testing::ValuesIn(kSequences),
                         [](const auto& tested) { return tested.param.name; });

TEST(ModuleControllerTest, PowerOnIsTheInternalReset) {
    CModuleController model;
    model.Execute(I(0x3C));
    model.Execute(I(0x0F));
    model.Execute(I(0x40));
    model.Execute(D(0x1F));
    model.Execute(I(0x07));
    model.Execute(I(0x18));
    model.Reset();
    EXPECT_TRUE(model.IsEightBitInterface());
    EXPECT_FALSE(model.IsTwoLine());
    EXPECT_FALSE(model.IsTallFont());
    EXPECT_FALSE(model.IsDisplayOn());
    EXPECT_FALSE(model.IsCursorOn());
    EXPECT_FALSE(model.IsBlinkOn());
    EXPECT_TRUE(model.IsIncrement());
    EXPECT_FALSE(model.ShiftsOnWrite());
    EXPECT_EQ(model.DisplayShift(), 0);
    EXPECT_EQ(model.AddressCounter(), 0);
    EXPECT_FALSE(model.AddressesCgram());
    for (const std::uint8_t code : model.Ddram()) {
        ASSERT_EQ(code, CModuleController::kSpace);
    }
    for (const std::uint8_t row : model.Cgram()) {
        ASSERT_EQ(row, 0);
    }
}

TEST(ModuleControllerTest, InstructionBitsSetTheirFlags) {
    CModuleController model;
    model.Execute(I(0x0E));
    EXPECT_TRUE(model.IsDisplayOn());
    EXPECT_TRUE(model.IsCursorOn());
    EXPECT_FALSE(model.IsBlinkOn());
    model.Execute(I(0x09));
    EXPECT_FALSE(model.IsDisplayOn());
    EXPECT_FALSE(model.IsCursorOn());
    EXPECT_TRUE(model.IsBlinkOn());
    model.Execute(I(0x24)); // 4-bit, 1 line, 5x10
    EXPECT_FALSE(model.IsEightBitInterface());
    EXPECT_FALSE(model.IsTwoLine());
    EXPECT_TRUE(model.IsTallFont());
    model.Execute(I(0x2C)); // with 2 lines the font bit is ignored
    EXPECT_TRUE(model.IsTwoLine());
    EXPECT_FALSE(model.IsTallFont());
    model.Execute(I(0x05));
    EXPECT_FALSE(model.IsIncrement());
    EXPECT_TRUE(model.ShiftsOnWrite());
}

TEST(ModuleControllerTest, ReadsGiveTheRamByteAtTheCounter) {
    CModuleController model;
    model.Execute(I(0x38));
    model.Execute(I(0xC0));
    model.Execute(D('A'));
    model.Execute(D('B'));
    model.Execute(I(0x48));
    model.Execute(D(0x15));
    model.Execute(I(0xC0));
    EXPECT_EQ(model.ReadBusyFlagAndAddress(), 0x40);
    EXPECT_EQ(model.ReadData(), 'A');
    EXPECT_EQ(model.ReadData(), 'B');
    EXPECT_EQ(model.AddressCounter(), 0x42);
    model.Execute(I(0x48));
    EXPECT_EQ(model.ReadData(), 0x15);
    model.Execute(I(0xA8));
    EXPECT_EQ(model.ReadData(), CModuleController::kSpace) << "between the lines reads a space";
}

TEST(ModuleControllerTest, GenerationMovesWithWritesAndReadsButNotWithBusyReads) {
    CModuleController model;
    const std::uint32_t before = model.Generation();
    model.Execute(ReadBusy());
    EXPECT_EQ(model.Generation(), before);
    model.Execute(D('x'));
    EXPECT_NE(model.Generation(), before);
}

TEST(ModuleControllerTest, ShiftedGlassShowsTheLineRotated) {
    CModuleController model;
    model.Execute(I(0x38));
    model.Execute(I(0xA7));
    model.Execute(D('e'));  // 0x27, the end of line 1
    model.Execute(D('s'));  // 0x40
    model.Execute(I(0x1C)); // shift right: the first position shows 0x27
    EXPECT_EQ(model.ShownAddress(0x00), 0x27);
    EXPECT_EQ(model.ShownCode(0x00), 'e');
    EXPECT_EQ(model.ShownAddress(0x41), 0x40);
    EXPECT_EQ(model.ShownCode(0x41), 's');
    model.Execute(I(0x30)); // one line: line 2 is not driven, line 1 is 80 long
    EXPECT_EQ(model.ShownAddress(0x40), -1);
    EXPECT_EQ(model.ShownAddress(0x00), 0x4F);
}

// Where each size's cells read the DDRAM: rows 3 and 4 go on with lines 1 and 2; a 16x1 is an 8x2.
struct MapCase {
    std::string_view name;
    int columns, rows;
    std::vector<std::uint8_t> firstOfRow, lastOfRow;
};

void PrintTo(const MapCase& c, std::ostream* out) {
    *out << c.name;
}

const MapCase kMaps[] = {
    {"16x2", 16, 2, {0x00, 0x40}, {0x0F, 0x4F}},
    {"8x2", 8, 2, {0x00, 0x40}, {0x07, 0x47}},
    {"16x1", 16, 1, {0x00}, {0x47}},
    {"20x2", 20, 2, {0x00, 0x40}, {0x13, 0x53}},
    {"24x2", 24, 2, {0x00, 0x40}, {0x17, 0x57}},
    {"40x2", 40, 2, {0x00, 0x40}, {0x27, 0x67}},
    {"16x4", 16, 4, {0x00, 0x40, 0x10, 0x50}, {0x0F, 0x4F, 0x1F, 0x5F}},
    {"20x4", 20, 4, {0x00, 0x40, 0x14, 0x54}, {0x13, 0x53, 0x27, 0x67}},
};

class ModuleAddressMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(ModuleAddressMapTest, CellsReadTheirStandardAddresses) {
    const MapCase& c = GetParam();
    const ModuleSize* const size = FindModuleSize(c.name);
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->columns, c.columns);
    ASSERT_EQ(size->rows, c.rows);
    for (int row = 0; row < c.rows; ++row) {
        EXPECT_EQ(size->Address(row, 0), c.firstOfRow[static_cast<std::size_t>(row)]) << "row " << row;
        EXPECT_EQ(size->Address(row, c.columns - 1), c.lastOfRow[static_cast<std::size_t>(row)]) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ModuleAddressMapTest, ::testing::ValuesIn(kMaps),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ModuleAddressMapTest, SixteenByOneIsWiredAsEightByTwo) {
    const ModuleSize& size = *FindModuleSize("16x1");
    EXPECT_EQ(size.Address(0, 7), 0x07);
    EXPECT_EQ(size.Address(0, 8), 0x40);
}

TEST(ModuleAddressMapTest, OnlyTheListedNamesAreSizes) {
    EXPECT_EQ(FindModuleSize("16x2"), &kDefaultModuleSize);
    EXPECT_EQ(FindModuleSize("16X2"), nullptr);
    EXPECT_EQ(FindModuleSize("16x3"), nullptr);
    EXPECT_EQ(FindModuleSize(""), nullptr);
}

} // namespace
