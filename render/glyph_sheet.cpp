#include "render/glyph_sheet.h"

#include "res/resources.h"

void CGlyphSheet::Load() {
    m_image = TessaryResources().LoadBitmapResource(kBitmapId);
}

platform::Rect CGlyphSheet::GlyphRect(std::uint8_t code) {
    return {(code % 32) * kCellWidth, (code / 32) * kCellHeight, kCellWidth, kCellHeight};
}

void CGlyphSheet::CopyGlyph(std::uint8_t code, platform::DibImage& scratch) const {
    const platform::Rect cell = GlyphRect(code);
    platform::BitBlt(scratch, {0, 0, kCellWidth, kCellHeight}, m_image, cell.x, cell.y);
}
