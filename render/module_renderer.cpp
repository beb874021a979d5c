#include "render/module_renderer.h"

#include "render/glyph_sheet.h"
#include "render/module_panel.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kFullRow = 0x1F;
constexpr int kCursorRow = 7;
constexpr platform::Rgb kSheetLit{0, 0, 0};

} // namespace

platform::Rect CModuleRenderer::CellRect(int row, int column) {
    return {ModuleGeometry::CellX(column), ModuleGeometry::CellY(row), ModuleGeometry::kCellWidth,
            ModuleGeometry::kCellHeight};
}

void CModuleRenderer::LoadImages(const ModuleSize& size, const ModuleTheme& theme) {
    LoadRomPatterns();
    m_size = &size;
    m_theme = &theme;
    m_panel = LoadModulePanel(size, theme);
    BuildDotRows();
    if (m_panel.Width() != ModuleGeometry::PanelWidth(size.columns) ||
        m_panel.Height() != ModuleGeometry::PanelHeight(size.rows)) {
        m_panel = {}; // cells are drawn only into a picture of the size they were laid out for
    }
    m_drawn.fill(kNeverDrawn);
}

// The character ROM is the glyph sheet: a black pixel is a lit dot.
void CModuleRenderer::LoadRomPatterns() {
    if (m_romLoaded) {
        return;
    }
    CGlyphSheet sheet;
    sheet.Load();
    for (int code = 0; code < 256; ++code) {
        const platform::Rect cell = CGlyphSheet::GlyphRect(static_cast<std::uint8_t>(code));
        CellDots& dots = m_rom[static_cast<std::size_t>(code)];
        for (int row = 0; row < kDotRows; ++row) {
            std::uint8_t bits = 0;
            for (int column = 0; column < CGlyphSheet::kCellWidth; ++column) {
                const bool lit = sheet.Image().Pixel(cell.x + column, cell.y + row) == kSheetLit;
                bits = static_cast<std::uint8_t>(static_cast<unsigned>(bits) << 1U | (lit ? 1U : 0U));
            }
            dots[static_cast<std::size_t>(row)] = bits;
        }
    }
    m_romLoaded = true;
}

CModuleRenderer::CellDots CModuleRenderer::DotsAt(int row, int column, bool blockPhase) const {
    CellDots dots{};
    const std::uint8_t address = m_size->Address(row, column);
    const int shown = m_model.ShownAddress(address);
    if (!m_model.IsDisplayOn() || shown < 0) {
        return dots; // nothing lit
    }
    const auto code = static_cast<std::uint8_t>(m_model.ShownCode(address));
    for (int r = 0; r < kDotRows; ++r) {
        dots[static_cast<std::size_t>(r)] = CModuleController::IsCgramCode(code)
                                                ? static_cast<std::uint8_t>(m_model.CgramRow(code, r) & kFullRow)
                                                : m_rom[code][static_cast<std::size_t>(r)];
    }
    const bool cursorHere = !m_model.AddressesCgram() && shown == m_model.AddressCounter();
    if (cursorHere && m_model.IsBlinkOn() && blockPhase) {
        dots.fill(kFullRow);
    } else if (cursorHere && m_model.IsCursorOn()) {
        dots[kCursorRow] = kFullRow;
    }
    return dots;
}

bool CModuleRenderer::Render(bool blockPhase) {
    if (m_panel.IsEmpty()) {
        return false;
    }
    bool drewAny = false;
    for (int row = 0; row < m_size->rows; ++row) {
        for (int column = 0; column < m_size->columns; ++column) {
            const CellDots dots = DotsAt(row, column, blockPhase);
            std::uint64_t& drawn = m_drawn[CellIndex(row, column)];
            if (drawn == Key(dots)) {
                continue;
            }
            DrawCell(row, column, dots);
            drawn = Key(dots);
            drewAny = true;
        }
    }
    if (drewAny) {
        m_window.InvalidateWindow();
    }
    return drewAny;
}

void CModuleRenderer::BuildDotRows() {
    for (std::size_t pattern = 0; pattern < m_dotRows.size(); ++pattern) {
        std::uint8_t* pixel = m_dotRows[pattern].data();
        for (int x = 0; x < ModuleGeometry::kCellWidth; ++x) {
            const unsigned bit = 4U - static_cast<unsigned>(x / ModuleGeometry::kDot);
            const platform::Rgb colour = ((pattern >> bit) & 1U) != 0 ? m_theme->dot : m_theme->faintDot;
            *pixel++ = colour.b;
            *pixel++ = colour.g;
            *pixel++ = colour.r;
        }
    }
}

// Each pixel row of the cell is one of 32 prepared dot rows.
void CModuleRenderer::DrawCell(int row, int column, const CellDots& dots) {
    const platform::Rect cell = CellRect(row, column);
    const std::size_t left = static_cast<std::size_t>(cell.x) * 3;
    for (int y = 0; y < cell.height; ++y) {
        const auto& pixels = m_dotRows[dots[static_cast<std::size_t>(y / ModuleGeometry::kDot)] & kFullRow];
        std::copy(pixels.begin(), pixels.end(), m_panel.Row(cell.y + y) + left);
    }
}

std::size_t CModuleRenderer::CellIndex(int row, int column) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(kModuleMaxColumns) +
           static_cast<std::size_t>(column);
}

std::uint64_t CModuleRenderer::Key(const CellDots& dots) {
    std::uint64_t key = 0;
    for (const std::uint8_t row : dots) {
        key = key << 8U | row;
    }
    return key;
}
