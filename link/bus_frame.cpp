#include "link/bus_frame.h"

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

// Appends to a line whose capacity fits the longest format; nothing here can overflow it.
class LineWriter {
public:
    explicit LineWriter(FrameLogLine& line) : m_line(line) {}

    void Text(std::u16string_view text) {
        for (const char16_t unit : text) {
            m_line.units[m_line.size++] = unit;
        }
    }

    // "n: XX", the field number and the byte in two upper-case hex digits.
    void Field(char16_t number, std::uint8_t byte) {
        static constexpr std::u16string_view kDigits = u"0123456789ABCDEF";
        const std::array<char16_t, 5> text = {number, u':', u' ', kDigits[static_cast<std::size_t>(byte >> 4U)],
                                              kDigits[static_cast<std::size_t>(byte & 0x0FU)]};
        Text({text.data(), text.size()});
    }

private:
    FrameLogLine& m_line;
};

} // namespace

std::size_t CBusFrameDecoder::FrameSize(bool eightBitInterface) {
    return eightBitInterface ? 2 : 4;
}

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
    FrameLogLine line;
    LineWriter writer(line);
    writer.Field(u'0', ByteAt(frame, 0));
    writer.Text(u", ");
    writer.Field(u'1', ByteAt(frame, 1));
    if (!eightBitInterface) {
        // The line keeps the established log format: no comma between the two nibble transfers.
        writer.Text(u" ");
        writer.Field(u'2', ByteAt(frame, 2));
        writer.Text(u", ");
        writer.Field(u'3', ByteAt(frame, 3));
    }
    writer.Text(u"\r\n");
    return line;
}
