#include "lcd/lcd_controller.h"
#include "link/bus_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const BusTransfer& transfer, std::ostream* out) {
    *out << "{rs " << transfer.rs << ", rw " << transfer.rw << ", value 0x" << std::hex
         << static_cast<int>(transfer.value) << std::dec << "}";
}

namespace {

std::u16string Widen(const std::string& text) {
    return {text.begin(), text.end()};
}

struct FrameCase {
    std::vector<std::uint8_t> bytes;
    bool eightBit;
    BusTransfer transfer;
    std::string logLine; // without CR LF
};

class DecodeFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(DecodeFrame, GivesTransferAndLogLine) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(CBusFrameDecoder::Decode(c.bytes, c.eightBit), c.transfer);
    EXPECT_EQ(CBusFrameDecoder::FormatLogLine(c.bytes, c.eightBit).View(), Widen(c.logLine + "\r\n"));
}

// rs, rw, value
const FrameCase kFrameCases[] = {
    {{0x00, 0x38}, true, {false, false, 0x38}, "0: 00, 1: 38"},
    {{0x02, 0x41}, true, {true, false, 0x41}, "0: 02, 1: 41"},
    {{0x00, 0xC0}, true, {false, false, 0xC0}, "0: 00, 1: C0"},
    {{0x01, 0x41}, true, {false, true, 0x41}, "0: 01, 1: 41"},
    {{0x03, 0x41}, true, {true, true, 0x41}, "0: 03, 1: 41"},
    {{0xFE, 0x41}, true, {true, false, 0x41}, "0: FE, 1: 41"},
    {{0x02, 0xC5}, true, {true, false, 0xC5}, "0: 02, 1: C5"},
    {{0xFF, 0x00}, true, {true, true, 0x00}, "0: FF, 1: 00"},
    // Bytes past the 8-bit frame's two belong to the next frame: neither decoded nor logged.
    {{0x02, 0x41, 0x01, 0xFF}, true, {true, false, 0x41}, "0: 02, 1: 41"},
    {{0x02, 0x40, 0x02, 0x10}, false, {true, false, 0x41}, "0: 02, 1: 40 2: 02, 3: 10"},
    // Low nibbles of bytes 1 and 3 and the whole of byte 2 are ignored, though byte 2 says read.
    {{0x00, 0x2F, 0x03, 0x8F}, false, {false, false, 0x28}, "0: 00, 1: 2F 2: 03, 3: 8F"},
    {{0x00, 0x30, 0x00, 0x00}, false, {false, false, 0x30}, "0: 00, 1: 30 2: 00, 3: 00"},
    {{0x01, 0xA5, 0x02, 0x5A}, false, {false, true, 0xA5}, "0: 01, 1: A5 2: 02, 3: 5A"},
    {{0xFF, 0xFF, 0xFF, 0xFF}, false, {true, true, 0xFF}, "0: FF, 1: FF 2: FF, 3: FF"},
};

INSTANTIATE_TEST_SUITE_P(Frames, DecodeFrame, testing::ValuesIn(kFrameCases));

// Every byte value, checked against the C library's own "%.2X".
TEST(FrameLogLine, PrintsEveryByteAsTwoUpperCaseDigits) {
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const auto other = static_cast<std::uint8_t>(255 - b);
        std::array<char, 64> expected8{};
        std::array<char, 64> expected4{};
        std::snprintf(expected8.data(), expected8.size(), "0: %.2X, 1: %.2X\r\n", b, 255 - b);
        std::snprintf(expected4.data(), expected4.size(), "0: %.2X, 1: %.2X 2: %.2X, 3: %.2X\r\n", 255 - b, b, b,
                      255 - b);
        const std::array<std::uint8_t, 2> frame8{byte, other};
        const std::array<std::uint8_t, 4> frame4{other, byte, byte, other};
        const FrameLogLine line8 = CBusFrameDecoder::FormatLogLine(frame8, true);
        const FrameLogLine line4 = CBusFrameDecoder::FormatLogLine(frame4, false);
        ASSERT_EQ(line8.View(), Widen(expected8.data())) << "byte " << b;
        ASSERT_EQ(line4.View(), Widen(expected4.data())) << "byte " << b;
        ASSERT_EQ(line8.size, 14U);
        ASSERT_EQ(line4.size, 27U);
    }
}

// A 4-bit host splits every value into two nibbles on D7-D4; each must come back whole.
TEST(DecodeFourBitFrame, JoinsBothNibblesOfEveryValue) {
    for (unsigned v = 0; v < 256; ++v) {
        const auto high = static_cast<std::uint8_t>((v & 0xF0U) | 0x0AU); // junk on D3-D0
        const auto low = static_cast<std::uint8_t>(((v << 4U) & 0xF0U) | 0x05U);
        const std::array<std::uint8_t, 4> frame{0x02, high, 0x02, low};
        ASSERT_EQ(CBusFrameDecoder::Decode(frame, false), (BusTransfer{true, false, static_cast<std::uint8_t>(v)}))
            << "value " << v;
    }
}

// A short buffer is a caller's mistake; the missing bytes read as zero rather than past its end.
TEST(DecodeShortFrame, ReadsMissingBytesAsZero) {
    const std::array<std::uint8_t, 1> oneByte{0x02};
    EXPECT_EQ(CBusFrameDecoder::Decode(oneByte, true), (BusTransfer{true, false, 0x00}));
    EXPECT_EQ(CBusFrameDecoder::FormatLogLine(oneByte, true).View(), u"0: 02, 1: 00\r\n");
    const std::array<std::uint8_t, 2> twoBytes{0x00, 0x3C};
    EXPECT_EQ(CBusFrameDecoder::Decode(twoBytes, false), (BusTransfer{false, false, 0x30}));
    EXPECT_EQ(CBusFrameDecoder::FormatLogLine(twoBytes, false).View(), u"0: 00, 1: 3C 2: 00, 3: 00\r\n");
    EXPECT_EQ(CBusFrameDecoder::Decode({}, false), BusTransfer{});
}

struct WidthChangeCase {
    std::vector<std::uint8_t> bytes;
    bool eightBitBefore;
    bool eightBitAfter;
};

class FrameSizeAfterFunctionSet : public testing::TestWithParam<WidthChangeCase> {};

// The size of the next frame follows DL as the controller holds it once this frame has run.
TEST_P(FrameSizeAfterFunctionSet, FollowsTheControllersInterfaceWidth) {
    const WidthChangeCase& c = GetParam();
    CLcdController controller;
    controller.Reset();
    if (!c.eightBitBefore) {
        controller.Execute({false, false, 0x20});
    }
    ASSERT_EQ(c.bytes.size(), CBusFrameDecoder::FrameSize(controller.IsEightBitInterface()));

    controller.Execute(CBusFrameDecoder::Decode(c.bytes, controller.IsEightBitInterface()));

    EXPECT_EQ(controller.IsEightBitInterface(), c.eightBitAfter);
    EXPECT_EQ(CBusFrameDecoder::FrameSize(controller.IsEightBitInterface()), c.eightBitAfter ? 2U : 4U);
}

const WidthChangeCase kWidthChangeCases[] = {
    {{0x00, 0x28}, true, false}, // to 4-bit
    {{0x00, 0x20}, true, false},
    {{0x00, 0x2F}, true, false},
    {{0x00, 0x38}, true, true},              // stays 8-bit
    {{0x01, 0x28}, true, true},              // a read: no change
    {{0x02, 0x28}, true, true},              // data, not function set
    {{0x00, 0x30, 0x00, 0x00}, false, true}, // to 8-bit
    {{0x00, 0x3F, 0x00, 0xF0}, false, true},
    {{0x00, 0x2F, 0x03, 0x8F}, false, false}, // stays 4-bit
    {{0x01, 0x30, 0x01, 0x00}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Frames, FrameSizeAfterFunctionSet, testing::ValuesIn(kWidthChangeCases));

} // namespace
