// The interface width: the rule every framer follows, and its agreement with the DL bit both
// controller models hold.
#include "bus/interface_width.h"
#include "lcd/lcd_controller.h"
#include "lcd/module_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct WidthCase {
    const char* name;
    std::vector<BusTransfer> transfers;
    std::string widths; // after each transfer: '8' or '4'
};

void PrintTo(const WidthCase& widthCase, std::ostream* out) {
    *out << widthCase.name;
}

class InterfaceWidthTable : public ::testing::TestWithParam<WidthCase> {};

TEST_P(InterfaceWidthTable, FollowsOnlyWrittenFunctionSets) {
    CInterfaceWidth width;
    EXPECT_TRUE(width.IsEightBit()) << "a start is 8 bits wide";
    std::string seen;
    for (const BusTransfer& transfer : GetParam().transfers) {
        width.Follow(transfer);
        seen += width.IsEightBit() ? '8' : '4';
    }
    EXPECT_EQ(seen, GetParam().widths);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceWidthTable,
    ::testing::Values(
        WidthCase{"FourBitInit",
                  {{false, false, 0x30}, {false, false, 0x30}, {false, false, 0x20}, {false, false, 0x28}},
                  "8844"},
        WidthCase{"BackToEightBits", {{false, false, 0x2C}, {false, false, 0x3F}, {false, false, 0x24}}, "484"},
        // Bytes that look like a function set but are not one: reads, data, and instructions
        // whose opcode lies above it.
        WidthCase{"LookalikesLeaveIt",
                  {{false, false, 0x20},
                   {false, true, 0x30},
                   {true, false, 0x30},
                   {true, true, 0x3F},
                   {false, false, 0x70},
                   {false, false, 0xB0},
                   {false, false, 0x1F}},
                  "4444444"},
        WidthCase{"OtherInstructionsLeaveIt",
                  {{false, false, 0x00}, {false, false, 0x01}, {false, false, 0x0F}, {false, false, 0x80}},
                  "8888"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(InterfaceWidth, RestartIsEightBitsAndAGivenStartIsKept) {
    CInterfaceWidth width(false);
    EXPECT_FALSE(width.IsEightBit());
    width.Follow({false, false, 0x0C});
    EXPECT_FALSE(width.IsEightBit());
    width.Restart();
    EXPECT_TRUE(width.IsEightBit());
}

// Whatever either model holds, one transfer changes the width exactly as it changes their DL:
// every transfer there is, from either width.
TEST(InterfaceWidth, AgreesWithBothModelsDlOnEveryTransfer) {
    for (const bool fromEightBit : {false, true}) {
        for (unsigned control = 0; control < 4; ++control) {
            for (unsigned value = 0; value < 256; ++value) {
                const BusTransfer transfer{(control & 2U) != 0, (control & 1U) != 0, static_cast<std::uint8_t>(value)};
                CLcdController classic;
                classic.Reset();
                CModuleController module;
                const std::uint8_t start = fromEightBit ? 0x30 : 0x20;
                classic.Execute({false, false, start});
                module.Execute({false, false, start});
                CInterfaceWidth width(fromEightBit);

                classic.Execute(transfer);
                module.Execute(transfer);
                width.Follow(transfer);
                EXPECT_EQ(width.IsEightBit(), classic.IsEightBitInterface()) << control << " " << value;
                EXPECT_EQ(width.IsEightBit(), module.IsEightBitInterface()) << control << " " << value;
            }
        }
    }
}

} // namespace
