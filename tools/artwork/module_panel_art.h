#pragma once
// Bitmaps 140 on: the module view's panel for each glass size, an 8-bit run-length BMP file drawn
// in the default theme. Flat shades keep the runs long and the files small.

#include "lcd/module_size.h"

#include <cstdint>
#include <vector>

namespace artwork {

std::vector<std::uint8_t> BuildModulePanelBmp(const ModuleSize& size);

} // namespace artwork
