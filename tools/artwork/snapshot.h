#pragma once
// Pictures drawn by the real renderers away from any window (the snapshot programs' and the tests'
// reference pictures), and written out as PNG files.

#include "platform/dib_image.h"
#include "platform/window_services.h"

#include <string_view>

namespace artwork {

// Writes the picture as an RGB PNG file; false when that failed.
bool WritePng(const platform::DibImage& image, const char* path);

} // namespace artwork
