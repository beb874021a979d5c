#pragma once
// Draws the two visible rows of the controller onto the picture of the LCD module.

#include "lcd/lcd_controller.h"
#include "platform/dib_image.h"
#include "platform/window_services.h"
#include "render/glyph_sheet.h"

#include <array>

class CPanelRenderer {
public:
    static constexpr int kPanelBitmapId = 129;
    static constexpr int kPanelControlId = 1000;

    CPanelRenderer(CLcdController& controller, platform::IWindowServices& window)
        : m_controller(controller), m_window(window) {}

    void LoadImages();
    void Render();
    void DrawTestGlyph();
    void ShowTestPattern();

    const platform::DibImage& PanelImage() const { return m_panel; }

private:
    // What each cell shows now: a cell drawn with the same code again would change no pixel, so
    // only changed cells are drawn and an unchanged panel is not repainted.
    struct Drawn {
        std::array<CLcdController::Row, CLcdController::kRows> codes{};
        bool valid = false;
    };

    platform::DibImage m_panel;
    Drawn m_drawn;
    CGlyphSheet m_sheet;
    CLcdController& m_controller;
    platform::IWindowServices& m_window;
};
