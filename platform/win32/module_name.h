#pragma once
// The application's name: the executable's file name without folder and extension, taken from
// the module (argv[0] is ANSI on Windows and may not name the file at all).
#include <string>

namespace platform::win32 {

std::u16string ApplicationName();

} // namespace platform::win32
