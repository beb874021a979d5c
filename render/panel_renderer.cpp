#include "render/panel_renderer.h"

#include "platform/drawing.h"
#include "res/resources.h"

#include <array>
#include <string_view>

namespace {

constexpr int kFirstColumnX = 30;
constexpr int kColumnPitch = 30;
constexpr std::array<int, CLcdController::kRows> kRowTop{50, 98};
constexpr int kCellWidth = 25;
constexpr int kCellHeight = 40;
constexpr std::uint8_t kBlank = 0x20;

constexpr platform::Rect kScratchRect{0, 0, CGlyphSheet::kCellWidth, CGlyphSheet::kCellHeight};
constexpr platform::Rect kTestGlyphRect{50, 50, 25, 48}; // each dot 5 wide and 6 high
constexpr std::uint8_t kTestGlyphCode = 0x41;
constexpr std::string_view kTestPatternTop = "VELDRASK DISPLAY";

platform::DibImage MakeScratch() {
    return platform::DibImage::Create(CGlyphSheet::kCellWidth, CGlyphSheet::kCellHeight);
}

} // namespace

void CPanelRenderer::LoadImages() {
    m_panel = TessaryResources().LoadBitmapResource(kPanelBitmapId);
    m_sheet.Load();
    m_drawn.valid = false;
    m_window.SetPictureImage(kPanelControlId, m_panel);
}

void CPanelRenderer::Render() {
    platform::DibImage scratch;
    const bool displayOn = m_controller.IsDisplayOn();
    bool changed = false;
    for (int row = 0; row < CLcdController::kRows; ++row) {
        const auto codes = m_controller.VisibleRow(row);
        auto& drawn = m_drawn.codes[static_cast<std::size_t>(row)];
        const int top = kRowTop[static_cast<std::size_t>(row)];
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const std::uint8_t code = displayOn ? codes[i] : kBlank;
            if (m_drawn.valid && drawn[i] == code) {
                continue;
            }
            if (scratch.IsEmpty()) {
                scratch = MakeScratch();
            }
            m_sheet.CopyGlyph(code, scratch);
            const platform::Rect cell{kFirstColumnX + kColumnPitch * static_cast<int>(i), top, kCellWidth, kCellHeight};
            platform::StretchBlt(m_panel, cell, scratch, kScratchRect);
            drawn[i] = code;
            changed = true;
        }
    }
    m_drawn.valid = true;
    if (changed) {
        m_window.InvalidateWindow();
    }
}

void CPanelRenderer::DrawTestGlyph() {
    platform::DibImage scratch = MakeScratch();
    m_sheet.CopyGlyph(kTestGlyphCode, scratch);
    platform::StretchBlt(m_panel, kTestGlyphRect, scratch, kScratchRect);
    m_drawn.valid = false; // it covers parts of cells
    m_window.InvalidateWindow();
}

void CPanelRenderer::ShowTestPattern() {
    CLcdController::Row top{};
    for (std::size_t i = 0; i < top.size(); ++i) {
        top[i] = static_cast<std::uint8_t>(kTestPatternTop[i]);
    }
    CLcdController::Row bottom{};
    for (std::size_t i = 0; i < bottom.size(); ++i) {
        bottom[i] = static_cast<std::uint8_t>(0x30 + i);
    }
    m_controller.SetVisibleRow(0, top);
    m_controller.SetVisibleRow(1, bottom);
    Render();
}
