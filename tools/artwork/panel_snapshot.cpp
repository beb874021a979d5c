// tessary-panel-snapshot OUT.png: the panel picture showing the test pattern with the display on,
// drawn by the real renderer from the compiled-in pictures.

#include "lcd/lcd_controller.h"
#include "platform/window_services.h"
#include "render/panel_renderer.h"
#include "tools/artwork/png_writer.h"

#include <fstream>
#include <iostream>
#include <vector>

namespace {

// Nothing to show on: the picture is read straight from the renderer.
class NoWindow final : public platform::IWindowServices {
public:
    void InvalidateWindow() override {}
    void SetPictureImage(int, const platform::DibImage&) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    void ShowMessage(std::u16string_view) override {}
    void UpdateData(bool) override {}
};

std::vector<std::uint8_t> ToRgb(const platform::DibImage& image) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(image.Width() * image.Height() * 3));
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const platform::Rgb p = image.Pixel(x, y);
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    }
    return rgb;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tessary-panel-snapshot OUT.png\n";
        return 2;
    }
    CLcdController controller;
    controller.Reset();
    controller.Execute(BusTransfer{false, false, 0x0C}); // display on, no cursor
    NoWindow window;
    CPanelRenderer renderer(controller, window);
    renderer.LoadImages();
    renderer.ShowTestPattern();
    const platform::DibImage& panel = renderer.PanelImage();
    const std::vector<std::uint8_t> png =
        artwork::EncodePng(panel.Width(), panel.Height(), artwork::PngFormat::Rgb, ToRgb(panel));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return png.empty() || !out ? 1 : 0;
}
