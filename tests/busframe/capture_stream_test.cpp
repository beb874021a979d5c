// A host session as the capture device reports it, fed frame by frame through the decoder
// into the controller, the way the poller drives them.

#include "bus/interface_width.h"
#include "lcd/lcd_controller.h"
#include "link/bus_frame.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The device's side of the link: each transfer becomes one frame whose size follows the width
// rule, which must be the DL the controller holds when that frame is read.
class DeviceStream {
public:
    void Instruction(std::uint8_t value) { Transfer(0x00, value); }
    void Data(std::string_view text) {
        for (const char c : text) {
            Transfer(0x02, static_cast<std::uint8_t>(c));
        }
    }
    void BusyFlagRead(std::uint8_t flagAndAddress) { Transfer(0x01, flagAndAddress); }
    void DataRead(std::uint8_t value) { Transfer(0x03, value); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    void Transfer(std::uint8_t control, std::uint8_t value) {
        if (m_width.IsEightBit()) {
            m_bytes.insert(m_bytes.end(), {control, value});
        } else {
            const auto high = static_cast<std::uint8_t>(value & 0xF0U);
            const auto low = static_cast<std::uint8_t>((static_cast<unsigned>(value) << 4U) & 0xF0U);
            m_bytes.insert(m_bytes.end(), {control, high, control, low});
        }
        m_width.Follow({(control & 0x02U) != 0, (control & 0x01U) != 0, value});
    }

    std::vector<std::uint8_t> m_bytes;
    CInterfaceWidth m_width;
};

// Power-on init of a host wired for 4 bits: its first nibbles look like 8-bit function sets.
DeviceStream HostSession() {
    DeviceStream device;
    for (int i = 0; i < 3; ++i) {
        device.Instruction(0x30);
    }
    device.Instruction(0x20); // from here on, two nibbles per transfer
    device.Instruction(0x28);
    device.BusyFlagRead(0x80);
    device.Instruction(0x08);
    device.Instruction(0x01);
    device.BusyFlagRead(0x80);
    device.BusyFlagRead(0x00);
    device.Instruction(0x06);
    device.Instruction(0x0C);
    device.Instruction(0x80);
    device.Data("Temp: 21.5 C");
    device.BusyFlagRead(0x0C);
    device.DataRead('X'); // taken as a write, it would land after the first line's text
    device.Instruction(0xC0);
    device.Data("Fan \xDF on   ok! |hidden");
    return device;
}

std::vector<std::uint8_t> Codes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> Row(const CLcdController& controller, int row) {
    const auto codes = controller.VisibleRow(row);
    return {codes.begin(), codes.end()};
}

TEST(CaptureStream, HostSessionEndsWithItsTextOnBothRows) {
    const DeviceStream device = HostSession();
    const std::span<const std::uint8_t> bytes(device.Bytes());
    CLcdController controller;
    controller.Reset();
    std::vector<std::u16string> log;

    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const bool eightBit = controller.IsEightBitInterface();
        const std::size_t size = CBusFrameDecoder::FrameSize(eightBit);
        ASSERT_LE(offset + size, bytes.size()) << "the stream lost its step at byte " << offset;
        const auto frame = bytes.subspan(offset, size);
        log.emplace_back(CBusFrameDecoder::FormatLogLine(frame, eightBit).View());
        controller.Execute(CBusFrameDecoder::Decode(frame, eightBit));
        controller.RefreshVisibleRows();
        offset += size;
    }

    EXPECT_TRUE(controller.IsDisplayOn());
    EXPECT_FALSE(controller.IsEightBitInterface());
    EXPECT_TRUE(controller.IsIncrement());
    EXPECT_EQ(Row(controller, 0), Codes("Temp: 21.5 C    "));
    EXPECT_EQ(Row(controller, 1), Codes("Fan \xDF on   ok! |"));
    EXPECT_EQ(controller.AddressCounter(), 0x40 + 22);

    ASSERT_EQ(log.size(), 4U + 9U + 12U + 2U + 1U + 22U);
    EXPECT_EQ(log[0], u"0: 00, 1: 30\r\n");
    EXPECT_EQ(log[3], u"0: 00, 1: 20\r\n");
    EXPECT_EQ(log[4], u"0: 00, 1: 20 2: 00, 3: 80\r\n");
    EXPECT_EQ(log[5], u"0: 01, 1: 80 2: 01, 3: 00\r\n");
    EXPECT_EQ(log.back(), u"0: 02, 1: 60 2: 02, 3: E0\r\n"); // the last 'n'
}

} // namespace
