#pragma once
// Bitmap 129: the front of a 2-line LCD module, its viewing window lit and empty.

#include "platform/dib_image.h"

namespace artwork {

platform::DibImage BuildPanel();

} // namespace artwork
