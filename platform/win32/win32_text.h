#pragma once
// UTF-16 text between the framework's strings and the W calls: the same 16-bit units, another
// type, and the W calls want a terminating zero.
#include <string>
#include <string_view>

namespace platform::win32 {

inline std::wstring Wide(std::u16string_view text) {
    return {text.begin(), text.end()};
}

inline std::u16string FromWide(std::wstring_view text) {
    return {text.begin(), text.end()};
}

} // namespace platform::win32
