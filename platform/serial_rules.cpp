// Pure rules of the serial layer that every platform shares: COM names and line-error flags.

#include "platform/serial_device.h"

namespace platform {
namespace {

constexpr std::u16string_view kDeviceNamespace = u"\\\\.\\";
constexpr unsigned kMaxComNumber = 256;

bool IsAsciiLetter(char16_t unit, char lower) {
    return unit == static_cast<char16_t>(lower) || unit == static_cast<char16_t>(lower - ('a' - 'A'));
}

std::uint32_t Grown(std::uint32_t before, std::uint32_t now, std::uint32_t flag) {
    return now != before ? flag : 0;
}

} // namespace

unsigned ComPortNumber(std::u16string_view name) {
    if (name.starts_with(kDeviceNamespace)) {
        name.remove_prefix(kDeviceNamespace.size());
    }
    if (name.size() < 4 || name.size() > 6 || !IsAsciiLetter(name[0], 'c') || !IsAsciiLetter(name[1], 'o') ||
        !IsAsciiLetter(name[2], 'm') || name[3] == u'0') {
        return 0;
    }
    unsigned number = 0;
    for (const char16_t unit : name.substr(3)) {
        if (unit < u'0' || unit > u'9') {
            return 0;
        }
        number = number * 10 + static_cast<unsigned>(unit - u'0');
    }
    return number <= kMaxComNumber ? number : 0;
}

std::uint32_t LineErrorFlags(const LineErrorCounts& baseline, const LineErrorCounts& now) {
    return Grown(baseline.frame, now.frame, kCeFrame) | Grown(baseline.overrun, now.overrun, kCeOverrun) |
           Grown(baseline.parity, now.parity, kCeRxParity) | Grown(baseline.brk, now.brk, kCeBreak) |
           Grown(baseline.bufferOverrun, now.bufferOverrun, kCeRxOver);
}

} // namespace platform
