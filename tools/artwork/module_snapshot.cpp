// tessary-module-snapshot OUT.png: the module view of a 20x4 glass with custom characters and a
// cursor, drawn by the real renderer from the compiled-in pictures.

#include "lcd/module_controller.h"
#include "lcd/module_size.h"
#include "render/module_renderer.h"
#include "tools/artwork/snapshot.h"

#include <iostream>
#include <string_view>

using namespace std::string_view_literals;

namespace {

// A host's session: 2 lines, three custom characters (bell, heart, a bar graph's cells), text on
// all four rows and the cursor left after "42".
void PlayHost(CModuleController& model) {
    const auto instruction = [&model](std::uint8_t value) { model.Execute({false, false, value}); };
    const auto text = [&model](std::string_view chars) {
        for (const char c : chars) {
            model.Execute({true, false, static_cast<std::uint8_t>(c)});
        }
    };
    instruction(0x38);
    instruction(0x0E); // display and cursor on, no blink
    instruction(0x01);
    instruction(0x40);
    text("\x04\x0E\x0E\x0E\x1F\x00\x04\x00"sv); // 0: bell
    text("\x00\x0A\x1F\x1F\x0E\x04\x00\x00"sv); // 1: heart
    text("\x10\x10\x10\x10\x10\x10\x10\x00"sv); // 2: one fifth of a bar
    text("\x1C\x1C\x1C\x1C\x1C\x1C\x1C\x00"sv); // 3: three fifths
    instruction(0x80);
    text(" Tessary \x01 HD44780"sv);
    instruction(0xC0);
    text("Level \xFF\xFF\xFF\xFF\x03\x02 62%"sv);
    instruction(0x94);
    text("\x00 Alarm 07:30  \xDF"
         "C"sv);
    instruction(0xD4);
    text("Set: 42"sv);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tessary-module-snapshot OUT.png\n";
        return 2;
    }
    CModuleController model;
    PlayHost(model);
    platform::CNoWindow window;
    CModuleRenderer renderer(model, window);
    renderer.LoadImages(*FindModuleSize("20x4"), kDefaultModuleTheme);
    renderer.Render(false);
    return artwork::WritePng(renderer.PanelImage(), argv[1]) ? 0 : 1;
}
