// For the end-to-end run of tessary.exe under Wine (tools/windows-test.sh): draws the panel that a
// recorded frame stream must end on, with the program's own controller and renderer but no window
// or port, writes it as a .bmp file, and says where the running program's panel sits on the
// screen, so that the script can compare the screen's pixels with it.
// Usage: tessary_win32_e2e_probe FRAMES EXPECTED_BMP   prints "WxH+X+Y" of the panel control.
#include "lcd/lcd_controller.h"
#include "link/bus_frame.h"
#include "platform/win32/windows_api.h"
#include "render/panel_renderer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Frames as the poller groups them: the controller's interface width says how long the next is.
void Play(const std::vector<std::uint8_t>& stream, CLcdController& controller) {
    std::size_t at = 0;
    while (true) {
        const bool eightBit = controller.IsEightBitInterface();
        const std::size_t size = CBusFrameDecoder::FrameSize(eightBit);
        if (stream.size() - at < size) {
            return;
        }
        const std::span<const std::uint8_t> frame(stream.data() + at, size);
        controller.Execute(CBusFrameDecoder::Decode(frame, eightBit));
        controller.RefreshVisibleRows();
        at += size;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: tessary_win32_e2e_probe FRAMES EXPECTED_BMP\n", stderr);
        return EXIT_FAILURE;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CLcdController controller;
    platform::CNoWindow window;
    CPanelRenderer renderer(controller, window);
    renderer.LoadImages();
    controller.Reset();
    Play(stream, controller);
    renderer.Render();
    const std::vector<std::uint8_t> bmp = renderer.PanelImage().ToBmpFile();
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));

    const HWND dialog = FindWindowW(nullptr, L"Tessary");
    const HWND panel = dialog != nullptr ? GetDlgItem(dialog, 1000) : nullptr;
    RECT rect{};
    if (panel == nullptr || GetWindowRect(panel, &rect) == FALSE) {
        std::fputs("tessary_win32_e2e_probe: no Tessary window\n", stderr);
        return EXIT_FAILURE;
    }
    std::printf("%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
    return EXIT_SUCCESS;
}
