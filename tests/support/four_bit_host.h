#pragma once
// A 4-bit host's session as a script for tessary-device (the power-on init, then text on both lines
// with a busy-flag read between), and the rows it leaves on the panel.

namespace tessary_test {

inline constexpr const char* kFourBitSession = R"(nibble 3
nibble 3
nibble 3
nibble 2
instruction 0x28
read 0x80
instruction 0x08
instruction 0x01
instruction 0x06
instruction 0x0C
text "Hello, 4-bit!"
read 0x0D
instruction 0xC0
text "\xDF\x7E line 2 \xFF"
)";
inline constexpr const char* kFourBitTop = "Hello, 4-bit!";
inline constexpr const char* kFourBitBottom = "\xDF\x7E line 2 \xFF";

} // namespace tessary_test
