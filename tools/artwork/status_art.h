#pragma once
// The status indicator's two pictures: bitmap 136 (a port is open), bitmap 137 (no port is open).

#include "platform/dib_image.h"

namespace artwork {

platform::DibImage BuildPortOpenMark();   // 36 x 37, orange check mark with a drop shadow
platform::DibImage BuildPortClosedMark(); // 38 x 36, grey cross, black outline, white rim

} // namespace artwork
