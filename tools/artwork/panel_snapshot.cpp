// tessary-panel-snapshot OUT.png: the panel picture showing the test pattern with the display on,
// drawn by the real renderer from the compiled-in pictures.

#include "lcd/lcd_controller.h"
#include "render/panel_renderer.h"
#include "tools/artwork/snapshot.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tessary-panel-snapshot OUT.png\n";
        return 2;
    }
    CLcdController controller;
    controller.Reset();
    controller.Execute(BusTransfer{false, false, 0x0C}); // display on, no cursor
    platform::CNoWindow window;
    CPanelRenderer renderer(controller, window);
    renderer.LoadImages();
    renderer.ShowTestPattern();
    return artwork::WritePng(renderer.PanelImage(), argv[1]) ? 0 : 1;
}
