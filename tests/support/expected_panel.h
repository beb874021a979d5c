#pragma once
// What end-to-end tests compare the window's panel with: the real renderer drawing given rows.

#include "lcd/lcd_controller.h"
#include "platform/window_services.h"
#include "render/panel_renderer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessary_test {

// A reference renderer draws for no window.
using NoWindow = platform::CNoWindow;

// The panel as the renderer draws these two rows with the display on.
inline platform::DibImage ExpectedPanel(const std::string& top, const std::string& bottom) {
    CLcdController controller;
    controller.Execute({false, false, 0x0C});
    for (int row = 0; row < 2; ++row) {
        CLcdController::Row codes{};
        const std::string& text = row == 0 ? top : bottom;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            codes[i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
        }
        controller.SetVisibleRow(row, codes);
    }
    NoWindow window;
    CPanelRenderer renderer(controller, window);
    renderer.LoadImages();
    renderer.Render();
    return renderer.PanelImage();
}

} // namespace tessary_test
