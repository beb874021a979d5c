#pragma once
// File names are UTF-8 in every std::string of the program, on every platform. A stream or a
// file-system call given the std::string itself would read it in the ANSI code page on Windows and
// miss every name outside it; the path built here holds the name in the platform's own form.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return {utf8.begin(), utf8.end()};
}

} // namespace platform
