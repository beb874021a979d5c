#pragma once
// The two raster operations the renderer uses, both SRCCOPY: exact pixel copies.
// Rectangles partly outside either image are clipped; nothing is written out of bounds.

#include "platform/dib_image.h"

namespace platform {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Copies src's rectangle (sx, sy, dst.width, dst.height) to dst. Returns false when nothing could be drawn.
bool BitBlt(DibImage& target, Rect dst, const DibImage& source, int sx, int sy);

// Maps src onto dst by nearest neighbour: a whole-number enlargement repeats each pixel into a block.
bool StretchBlt(DibImage& target, Rect dst, const DibImage& source, Rect src);

} // namespace platform
