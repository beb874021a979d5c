// The --lcd text as users write it: Arduino pin numbers, analogue pins and port pins on the Uno
// and the Mega, 8-bit and I2C wiring, and the messages for what is wrong.
#include "sim/pin_map.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kLayouts[] = {"standard", "d0-rs4", "d0-e4"};

} // namespace
