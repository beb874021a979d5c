#pragma once
// The character generator: one 160 x 64 picture holding the 5 x 8 pattern of each of the 256 codes.

#include "platform/dib_image.h"
#include "platform/drawing.h"

#include <cstdint>

class CGlyphSheet {
public:
    static constexpr int kCellWidth = 5;
    static constexpr int kCellHeight = 8;
    static constexpr int kBitmapId = 132;

    void Load();
    static platform::Rect GlyphRect(std::uint8_t code);
    // Replaces all 40 pixels of a 5 x 8 scratch image with the code's cell.
    void CopyGlyph(std::uint8_t code, platform::DibImage& scratch) const;
    const platform::DibImage& Image() const { return m_image; }

private:
    platform::DibImage m_image;
};
