# Writes OUT, a C++ file defining tessary_res::NAME as the bytes of IN from byte OFFSET on.
file(READ ${IN} hex OFFSET ${OFFSET} HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line keeps the file readable and the compiler quick.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Generated from ${NAME_OF_SOURCE} by embed.cmake: do not edit.
#include \"res/embedded.h\"

namespace tessary_res {
namespace {
const std::uint8_t kBytes[${size}] = {
${bytes}};
} // namespace
extern constinit const std::span<const std::uint8_t> ${NAME}{kBytes};
} // namespace tessary_res
")
