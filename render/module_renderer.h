#pragma once
// Draws the module view's glass from CModuleController: every cell 5 x 8 dots of 5 x 5 pixels, lit
// or faint, with the cursor on the eighth dot row and the blinking block.

#include "lcd/module_controller.h"
#include "lcd/module_size.h"
#include "platform/dib_image.h"
#include "platform/drawing.h"
#include "platform/window_services.h"
#include "render/module_look.h"

#include <array>
#include <chrono>
#include <cstdint>

class CModuleRenderer {
public:
    // Half the blink period: the datasheet's 409.6 ms at 250 kHz.
    static constexpr std::chrono::microseconds kBlinkHalfPeriod{409'600};
    static constexpr int kDotRows = 8;
    using CellDots = std::array<std::uint8_t, kDotRows>; // each row's dots in bits 4-0, leftmost in bit 4

    CModuleRenderer(const CModuleController& model, platform::IWindowServices& window)
        : m_model(model), m_window(window) {}

    // True while a blinking cell shows the whole block; the time is counted from any fixed start.
    static bool BlinkBlockPhase(std::chrono::microseconds elapsed) { return (elapsed / kBlinkHalfPeriod) % 2 == 1; }
    static platform::Rect CellRect(int row, int column);

    // Reads the character patterns from the glyph sheet (once) and loads the picture of this size
    // in this theme; the next Render draws every cell.
    void LoadImages(const ModuleSize& size, const ModuleTheme& theme);
    // Draws the cells whose dots differ from what the picture holds; invalidates the window when
    // it drew any. blockPhase: the blink's whole-block half.
    bool Render(bool blockPhase);
    // What the cell at (row, column) of the glass shows now.
    CellDots DotsAt(int row, int column, bool blockPhase) const;

    const platform::DibImage& PanelImage() const { return m_panel; }
    const ModuleSize& Size() const { return *m_size; }
    const ModuleTheme& Theme() const { return *m_theme; }

private:
    void LoadRomPatterns();
    void BuildDotRows();
    void DrawCell(int row, int column, const CellDots& dots);
    static std::uint64_t Key(const CellDots& dots);
    static std::size_t CellIndex(int row, int column);

    static constexpr std::uint64_t kNeverDrawn = ~std::uint64_t{0};

    const CModuleController& m_model;
    platform::IWindowServices& m_window;
    const ModuleSize* m_size = &kDefaultModuleSize;
    const ModuleTheme* m_theme = &kDefaultModuleTheme;
    platform::DibImage m_panel;
    bool m_romLoaded = false;
    std::array<CellDots, 256> m_rom{};
    // The 25 pixels (blue, green, red) of a dot row for each of the 32 patterns of five dots.
    static constexpr std::size_t kRowBytes = std::size_t{3} * static_cast<std::size_t>(ModuleGeometry::kCellWidth);
    std::array<std::array<std::uint8_t, kRowBytes>, 32> m_dotRows{};
    // What each cell was last drawn with, row by row at the widest glass's pitch.
    static constexpr std::size_t kMaxCells =
        static_cast<std::size_t>(kModuleMaxColumns) * static_cast<std::size_t>(kModuleMaxRows);
    std::array<std::uint64_t, kMaxCells> m_drawn{};
};
