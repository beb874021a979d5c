/*
 * Drives the LCD controller model one bus transfer at a time and checks the DDRAM, address
 * counter, flags and visible rows that result. State is set up with real instruction and data
 * writes, and is read back as array copies so that whole lines and rows compare with ==. Most
 * tests call Reset first, because a new model holds zeros while a reset one holds spaces, counts
 * upwards and uses the 8-bit interface. The visible rows are separate from the DDRAM and follow it
 * only after RefreshVisibleRows. Two tables carry most of the cases: one for single instructions,
 * one for runs of data writes.
 */
#include "lcd/lcd_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Line = std::array<std::uint8_t, CLcdController::kLineLength>;
using Row = CLcdController::Row;
using Codes = std::initializer_list<std::uint8_t>;

constexpr std::uint8_t kSpace = 0x20;

// The array starts zeroed, so a view with fewer codes leaves zeros behind it; the check for line
// numbers out of range compares with exactly that. A view longer than kLineLength would write past
// the array.
Line LineOf(const CLcdController& controller, int line) {
    Line codes{};
    std::ranges::copy(controller.DdramLine(line), codes.begin());
    return codes;
}

Row RowOf(const CLcdController& controller, int row) {
    Row codes{};
    std::ranges::copy(controller.VisibleRow(row), codes.begin());
    return codes;
}

Line Filled(std::uint8_t code) {
    Line codes{};
    codes.fill(code);
    return codes;
}

// Everything the controller exposes, to compare whole states.
struct Snapshot {
    // Holds copies, not views, so a snapshot keeps its values while the controller moves on.
    explicit Snapshot(const CLcdController& c)
        : lines{LineOf(c, 0), LineOf(c, 1)}, rows{RowOf(c, 0), RowOf(c, 1)}, counter(c.AddressCounter()),
          increment(c.IsIncrement()), displayOn(c.IsDisplayOn()), eightBit(c.IsEightBitInterface()) {}
    // The comparison covers a new member by itself, but the constructor has to fill it.
    bool operator==(const Snapshot&) const = default;

    std::array<Line, 2> lines;
    std::array<Row, 2> rows;
    std::int32_t counter;
    bool increment;
    bool displayOn;
    bool eightBit;
};

// The first flag picks data (true) or instruction (false), the second read (true) or write
// (false).
void Instruction(CLcdController& controller, std::uint8_t value) {
    controller.Execute({false, false, value});
}

// A data write stores at the address counter and then steps it up or down by the entry mode.
// Outside the two lines it stores nothing and leaves the counter alone.
void Data(CLcdController& controller, std::uint8_t value) {
    controller.Execute({true, false, value});
}

// Reset is left out on purpose here: increment and 8-bit interface are false in a new model but
// true after Reset.
TEST(LcdControllerState, NewModelHoldsZeros) {
    const CLcdController controller;
    EXPECT_EQ(LineOf(controller, 0), Line{});
    EXPECT_EQ(LineOf(controller, 1), Line{});
    EXPECT_EQ(RowOf(controller, 0), Row{});
    EXPECT_EQ(RowOf(controller, 1), Row{});
    EXPECT_EQ(controller.AddressCounter(), 0);
    EXPECT_FALSE(controller.IsIncrement());
    EXPECT_FALSE(controller.IsDisplayOn());
    EXPECT_FALSE(controller.IsEightBitInterface());
}

TEST(LcdControllerState, ResetGivesPowerOnValuesAndKeepsVisibleRows) {
    CLcdController controller;
    Row shown{};
    shown.fill(0x7E);
    controller.SetVisibleRow(1, shown);
    // Move every field away from its reset value first.
    for (const std::uint8_t value : Codes{0x0C, 0x04, 0x20, 0xC5}) {
        // In order: display on, count down, 4-bit interface, counter to 0x45 = 69.
        Instruction(controller, value);
    }
    Data(controller, 0x41);

    controller.Reset();

    EXPECT_EQ(LineOf(controller, 0), Filled(kSpace));
    EXPECT_EQ(LineOf(controller, 1), Filled(kSpace));
    EXPECT_EQ(controller.AddressCounter(), 0);
    EXPECT_TRUE(controller.IsIncrement());
    EXPECT_FALSE(controller.IsDisplayOn());
    EXPECT_TRUE(controller.IsEightBitInterface());
    // Row 0 was never set and the DDRAM is now all spaces, so zeros here prove that Reset does not
    // refresh the rows.
    EXPECT_EQ(RowOf(controller, 0), Row{});
    EXPECT_EQ(RowOf(controller, 1), shown);
}

// Each instruction runs from two start states with every flag opposite, counter 5 and an 'X' at
// line 1 position 3, so that each change, and each field left alone, shows.
struct InstructionCase {
    std::uint8_t value;
    // Expected after the instruction; the start value is 5.
    std::int32_t counter;
    std::optional<bool> increment = {}; // empty: as before
    std::optional<bool> displayOn = {};
    std::optional<bool> eightBit = {};
    bool clears = false;
};

class ExecuteInstruction : public testing::TestWithParam<InstructionCase> {
protected:
    // The counter has to be set to 5 last, because writing 'X' at position 3 moves it to 4. The
    // three instructions between set entry mode, display and interface width all to the same flag.
    static CLcdController StartState(bool flags) {
        CLcdController controller;
        controller.Reset();
        Instruction(controller, 0x83);
        Data(controller, 'X');
        Instruction(controller, flags ? 0x06 : 0x04);
        Instruction(controller, flags ? 0x0C : 0x08);
        Instruction(controller, flags ? 0x30 : 0x20);
        Instruction(controller, 0x85);
        return controller;
    }
};

TEST_P(ExecuteInstruction, ChangesOnlyWhatItSets) {
    const InstructionCase& c = GetParam();
    // One start state would not be enough: 0x20 clears the 8-bit flag, which shows only when that
    // flag was set before.
    for (const bool flags : {true, false}) {
        SCOPED_TRACE(flags ? "from flags set" : "from flags clear");
        CLcdController controller = StartState(flags);
        const Line line0 = LineOf(controller, 0);

        // The highest set bit selects the instruction and the bits below are its arguments: 0xE7
        // is bit 7 with address 0x67, so the counter becomes 103, and 0x48 is bit 6 with address
        // 8.
        Instruction(controller, c.value);

        EXPECT_EQ(controller.AddressCounter(), c.counter);
        EXPECT_EQ(controller.IsIncrement(), c.increment.value_or(flags));
        EXPECT_EQ(controller.IsDisplayOn(), c.displayOn.value_or(flags));
        EXPECT_EQ(controller.IsEightBitInterface(), c.eightBit.value_or(flags));
        EXPECT_EQ(LineOf(controller, 0), c.clears ? Filled(kSpace) : line0);
        EXPECT_EQ(LineOf(controller, 1), Filled(kSpace));
    }
}

// clang-format off
const InstructionCase kInstructionCases[] = {
    {.value = 0x00, .counter = 5},
    {.value = 0x01, .counter = 0, .clears = true},             // keeps I/D, D and DL
    {.value = 0x02, .counter = 0},                             // return home
    {.value = 0x03, .counter = 0},
    {.value = 0x04, .counter = 5, .increment = false},         // entry mode
    {.value = 0x05, .counter = 5, .increment = false},
    {.value = 0x06, .counter = 5, .increment = true},
    {.value = 0x07, .counter = 5, .increment = true},
    {.value = 0x08, .counter = 5, .displayOn = false},         // display control
    {.value = 0x0B, .counter = 5, .displayOn = false},
    {.value = 0x0C, .counter = 5, .displayOn = true},
    {.value = 0x0F, .counter = 5, .displayOn = true},
    {.value = 0x10, .counter = 4},                             // cursor left
    {.value = 0x13, .counter = 4},
    {.value = 0x14, .counter = 6},                             // cursor right
    {.value = 0x17, .counter = 6},
    {.value = 0x18, .counter = 5},                             // display shifts
    {.value = 0x1C, .counter = 5},
    {.value = 0x1F, .counter = 5},
    {.value = 0x20, .counter = 5, .eightBit = false},          // function set
    {.value = 0x28, .counter = 5, .eightBit = false},
    {.value = 0x2C, .counter = 5, .eightBit = false},
    {.value = 0x2F, .counter = 5, .eightBit = false},
    {.value = 0x30, .counter = 5, .eightBit = true},
    {.value = 0x3F, .counter = 5, .eightBit = true},
    {.value = 0x40, .counter = 0},                             // set CGRAM address
    {.value = 0x48, .counter = 8},
    {.value = 0x7F, .counter = 63},
    {.value = 0x80, .counter = 0},                             // set DDRAM address
    {.value = 0xA8, .counter = 40},
    {.value = 0xC0, .counter = 64},
    {.value = 0xE7, .counter = 103},
    {.value = 0xFF, .counter = 127},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, ExecuteInstruction, testing::ValuesIn(kInstructionCases));

// Data writes 0x41, 0x42, ... after the set-up instructions. Where they are stored is given as a
// run of cells: line, first position, how many, and the step between them.
struct WriteCase {
    const char* name;
    std::vector<std::uint8_t> setup;
    int writes;
    int line;
    int first;
    // Smaller than writes when some of them fall outside a line; 0 when none is stored, and then
    // line and first do not matter.
    int stored;
    // -1 goes with a setup that holds 0x04, otherwise +1.
    int step;
    std::int32_t counter;
};

// Test names show the case, not its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class DataWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(DataWrites, StoreByTheCounterAndNeverWrap) {
    const WriteCase& c = GetParam();
    CLcdController controller;
    controller.Reset();
    for (const std::uint8_t value : c.setup) {
        Instruction(controller, value);
    }
    for (int i = 0; i < c.writes; ++i) {
        // Successive codes differ, so a write at the wrong position or in the wrong order shows
        // up.
        Data(controller, static_cast<std::uint8_t>(0x41 + i));
    }

    std::array<Line, 2> expected{Filled(kSpace), Filled(kSpace)};
    for (int i = 0; i < c.stored; ++i) {
        // For Line1Backward, first 39 and step -1 give positions 39 down to 0 for i = 0 to 39; the
        // 41st write finds the counter at -1 and is dropped.
        const int position = c.first + i * c.step;
        // The checked at() makes a bad table entry fail the test by an exception instead of
        // writing outside the arrays.
        expected.at(static_cast<std::size_t>(c.line)).at(static_cast<std::size_t>(position)) =
            static_cast<std::uint8_t>(0x41 + i);
    }
    EXPECT_EQ(LineOf(controller, 0), expected[0]);
    EXPECT_EQ(LineOf(controller, 1), expected[1]);
    EXPECT_EQ(controller.AddressCounter(), c.counter);
}

const WriteCase kWriteCases[] = {
    {"Line1Forward", {0x80}, 41, 0, 0, 40, +1, 40},
    {"Line2TwoCodes", {0xC0}, 2, 1, 0, 2, +1, 66},
    {"Line2Forward", {0xC0}, 41, 1, 0, 40, +1, 104},
    {"Line1EndForward", {0xA7}, 3, 0, 39, 1, +1, 40},
    {"Line2EndForward", {0xE7}, 3, 1, 39, 1, +1, 104},
    {"Line1StartBackward", {0x04, 0x80}, 2, 0, 0, 1, -1, -1},
    {"Line2StartBackward", {0x04, 0xC0}, 2, 1, 0, 1, -1, 63},
    {"Line1Backward", {0x04, 0xA7}, 41, 0, 39, 40, -1, -1},
    {"Line2Backward", {0x04, 0xE7}, 41, 1, 39, 40, -1, 63},
    {"BetweenLines", {0xA8}, 2, 0, 0, 0, +1, 40},
    {"BetweenLinesTop", {0xBF}, 2, 0, 0, 0, +1, 63},
    {"BeyondLine2", {0xFF}, 2, 0, 0, 0, +1, 127},
    {"CursorLeftOfLine1", {0x80, 0x10}, 2, 0, 0, 0, +1, -1},
    {"CursorBackIntoLine1", {0x80, 0x10, 0x14}, 1, 0, 0, 1, +1, 1},
    {"CursorRightIntoLine2", {0xBF, 0x14}, 1, 1, 0, 1, +1, 65},
    {"CgramAddressIntoLine1", {0x48}, 3, 0, 8, 3, +1, 11},
    {"CgramAddressToLine1End", {0x67}, 2, 0, 39, 1, +1, 40},
    {"CgramAddressPastLine1", {0x68}, 2, 0, 0, 0, +1, 40},
    {"CgramAddressTop", {0x7F}, 2, 0, 0, 0, +1, 63},
    {"ReturnHomeAfterOverrun", {0xE7, 0x02}, 1, 0, 0, 1, +1, 1},
};

// GoogleTest needs these names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, DataWrites, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

TEST(DataWrites, ReturnHomeAndDisplayControlKeepTheDdram) {
    CLcdController controller;
    controller.Reset();
    Instruction(controller, 0xC3);
    Data(controller, 0x41);
    const Snapshot before(controller);
    for (const std::uint8_t value : Codes{0x02, 0x03, 0x08, 0x0C}) {
        Instruction(controller, value);
        EXPECT_EQ(LineOf(controller, 1), before.lines[1]) << "instruction " << int{value};
    }
    // The first return home sets 0 and the display instructions must not move it.
    EXPECT_EQ(controller.AddressCounter(), 0);
}

// Display on, counting up, 8-bit and counter 69 are chosen so that the values would leave a trace
// if taken as writes: 0x01 would clear, 0x04 would reverse the direction, 0x08 would switch the
// display off.
TEST(ReadTransfers, ChangeNothing) {
    CLcdController controller;
    controller.Reset();
    Instruction(controller, 0x0C);
    Instruction(controller, 0xC4);
    Data(controller, 0x41);
    const Snapshot before(controller);
    for (const bool rs : {false, true}) {
        for (const std::uint8_t value : Codes{0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x41, 0x80, 0xFF}) {
            controller.Execute({rs, true, value});
            // Stops at the first difference, since later rounds would start from a changed state.
            ASSERT_EQ(Snapshot(controller), before) << "rs " << rs << " value " << int{value};
        }
    }
}

// The counter never wraps; it only stops at the ends of its type rather than overflow.
TEST(SteppedCounter, MovesByOneAndStopsAtTheTypeEnds) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    struct Step {
        std::int32_t from;
        bool forward;
        std::int32_t to;
    };
    // 39 to 40 and 64 to 63 step out of a line instead of jumping to the other one.
    const Step steps[] = {
        {0, true, 1},       {0, false, -1},          {-1, true, 0},       {39, true, 40},         {64, false, 63},
        {kMax, true, kMax}, {kMax, false, kMax - 1}, {kMin, false, kMin}, {kMin, true, kMin + 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(CLcdController::SteppedCounter(s.from, s.forward), s.to) << s.from << (s.forward ? " +1" : " -1");
    }
}

class VisibleRows : public testing::Test {
protected:
    // Line 1 holds codes 0x00-0x27 and line 2 0x40-0x67, position by position.
    void SetUp() override {
        m_controller.Reset();
        for (const std::uint8_t base : Codes{0x00, 0x40}) {
            Instruction(m_controller, static_cast<std::uint8_t>(0x80 | base));
            for (int i = 0; i < CLcdController::kLineLength; ++i) {
                // Each cell holds its own address as its code, so a copied code tells where it
                // came from.
                Data(m_controller, static_cast<std::uint8_t>(base + i));
            }
        }
    }

    static Row Counting(std::uint8_t from) {
        Row codes{};
        for (std::size_t i = 0; i < codes.size(); ++i) {
            codes[i] = static_cast<std::uint8_t>(from + i);
        }
        return codes;
    }

    CLcdController m_controller;
};

// The display is still off after Reset, so this also shows that a refresh does not depend on it.
TEST_F(VisibleRows, RefreshShowsTheFirstSixteenCodesOfEachLine) {
    EXPECT_EQ(RowOf(m_controller, 0), Row{}) << "Execute must not refresh by itself";
    m_controller.RefreshVisibleRows();
    EXPECT_EQ(RowOf(m_controller, 0), Counting(0x00));
    EXPECT_EQ(RowOf(m_controller, 1), Counting(0x40));
}

TEST_F(VisibleRows, DisplayOffKeepsRowsAndDdram) {
    m_controller.RefreshVisibleRows();
    Instruction(m_controller, 0x08);
    // This refresh reads the DDRAM again, so unchanged rows also show that the first codes of both
    // lines survived the instruction.
    m_controller.RefreshVisibleRows();
    EXPECT_FALSE(m_controller.IsDisplayOn());
    EXPECT_EQ(RowOf(m_controller, 0), Counting(0x00));
    EXPECT_EQ(RowOf(m_controller, 1), Counting(0x40));
}

TEST_F(VisibleRows, SetCodesStayUntilTheNextRefresh) {
    // Codes 0xA0 and up appear nowhere in the filled DDRAM, so the source of a row's codes is
    // clear.
    const Row pattern = Counting(0xA0);
    m_controller.SetVisibleRow(0, pattern);
    EXPECT_EQ(RowOf(m_controller, 0), pattern);
    EXPECT_EQ(RowOf(m_controller, 1), Row{});
    EXPECT_EQ(LineOf(m_controller, 0)[0], 0x00) << "the DDRAM is not touched";
    m_controller.RefreshVisibleRows();
    EXPECT_EQ(RowOf(m_controller, 0), Counting(0x00));
}

TEST_F(VisibleRows, NumbersOutsideBothRowsAreHarmless) {
    // Gives both rows content other than zeros, so reading a real row by mistake would not look
    // like the expected zeros.
    m_controller.RefreshVisibleRows();
    const Snapshot before(m_controller);
    for (const int row : {-1, 2, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        m_controller.SetVisibleRow(row, Counting(0xA0));
        EXPECT_EQ(RowOf(m_controller, row), Row{}) << "row " << row;
        EXPECT_EQ(LineOf(m_controller, row), Line{}) << "line " << row;
    }
    // Catches a row number that was clamped or wrapped into 0 or 1 and overwrote a real row.
    EXPECT_EQ(Snapshot(m_controller), before);
}

} // namespace
