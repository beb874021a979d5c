#include "link/bus_frame.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::uint8_t kReadBit = 0x01;
constexpr std::uint8_t kDataRegisterBit = 0x02;
constexpr std::uint8_t kNibbleMask = 0xF0;

// A caller that hands over fewer bytes than the frame needs gets zeros for the missing ones
// instead of a read past its buffer.
std::uint8_t ByteAt(std::span<const std::uint8_t> frame, std::size_t index) {
    return index < frame.size() ? frame[index] : std::uint8_t{0};
}

// The log lines with every digit still to fill in: the format is fixed, so a line is a copy of
// its blank and the frame's bytes written into the digits.
constexpr FrameLogLine Blank(std::u16string_view text) {
    FrameLogLine line;
    std::copy(text.begin(), text.end(), line.units.begin());
    line.size = text.size();
    return line;
}

// The established log format: no comma between the two nibble transfers of a 4-bit frame.
constexpr FrameLogLine kEightBitBlank = Blank(u"0: 00, 1: 00\r\n");
constexpr FrameLogLine kFourBitBlank = Blank(u"0: 00, 1: 00 2: 00, 3: 00\r\n");
// Where the two digits of byte n stand in either line.
constexpr std::array<std::size_t, CBusFrameDecoder::kMaxFrameSize> kDigitsAt = {3, 10, 16, 23};

// The byte in two upper-case hex digits.
void PutByte(FrameLogLine& line, std::size_t index, std::uint8_t byte) {
    static constexpr std::u16string_view kDigits = u"0123456789ABCDEF";
    const std::size_t at = kDigitsAt[index];
    line.units[at] = kDigits[static_cast<std::size_t>(byte >> 4U)];
    line.units[at + 1] = kDigits[static_cast<std::size_t>(byte & 0x0FU)];
}

} // namespace

BusTransfer CBusFrameDecoder::Decode(std::span<const std::uint8_t> frame, bool eightBitInterface) {
    const std::uint8_t control = ByteAt(frame, 0);
    BusTransfer transfer;
    transfer.rw = (control & kReadBit) != 0;
    transfer.rs = (control & kDataRegisterBit) != 0;
    if (eightBitInterface) {
        transfer.value = ByteAt(frame, 1);
    } else {
        // Both nibbles travel on D7-D4; the second transfer's control byte repeats the first's.
        const auto high = static_cast<unsigned>(ByteAt(frame, 1) & kNibbleMask);
        const auto low = static_cast<unsigned>(ByteAt(frame, 3) >> 4U);
        transfer.value = static_cast<std::uint8_t>(high | low);
    }
    return transfer;
}

FrameLogLine CBusFrameDecoder::FormatLogLine(std::span<const std::uint8_t> frame, bool eightBitInterface) {
    FrameLogLine line = eightBitInterface ? kEightBitBlank : kFourBitBlank;
    const std::size_t size = FrameSize(eightBitInterface);
    for (std::size_t index = 0; index < size; ++index) {
        PutByte(line, index, ByteAt(frame, index));
    }
    return line;
}
