#pragma once
// How the module view's glass looks: its backlight themes and the geometry of its picture, shared
// by the renderer and the artwork generator that draws the pictures.

#include "platform/dib_image.h"

#include <array>
#include <string_view>

struct ModuleTheme {
    std::string_view name;
    platform::Rgb window;   // the lit glass
    platform::Rgb shadow;   // the glass at the very edge of the bezel
    platform::Rgb dot;      // a lit dot
    platform::Rgb faintDot; // an unlit dot: faintly visible, as on a real module
};

inline constexpr std::array<ModuleTheme, 2> kModuleThemes{{
    {"yellow-green", {212, 225, 13}, {198, 211, 17}, {0, 0, 0}, {196, 210, 12}},
    {"blue", {38, 66, 214}, {26, 46, 168}, {238, 244, 255}, {54, 84, 226}},
}};

// The pictures are drawn in this theme; the others recolour the glass when a picture is loaded.
inline constexpr const ModuleTheme& kDefaultModuleTheme = kModuleThemes[0];

// The theme of that name ("yellow-green", "blue"), exactly as listed; nothing for any other text.
inline const ModuleTheme* FindModuleTheme(std::string_view name) {
    for (const ModuleTheme& theme : kModuleThemes) {
        if (theme.name == name) {
            return &theme;
        }
    }
    return nullptr;
}

// The glass's edge shadow comes in this many steps past the lit colour: level 0 is the lit glass,
// kModuleShadeLevels the shadow colour.
inline constexpr int kModuleShadeLevels = 8;

constexpr platform::Rgb ModuleGlassShade(const ModuleTheme& theme, int level) {
    const auto mix = [level](std::uint8_t lit, std::uint8_t dark) {
        return static_cast<std::uint8_t>(lit + (dark - lit) * level / kModuleShadeLevels);
    };
    return {mix(theme.window.r, theme.shadow.r), mix(theme.window.g, theme.shadow.g),
            mix(theme.window.b, theme.shadow.b)};
}

// Cells as on the classic panel: 5 x 5-pixel dots, 25 x 40 cells 30 pixels apart, rows 48 apart;
// the picture keeps the classic panel's margins, so a 16x2 picture has its size.
struct ModuleGeometry {
    static constexpr int kDot = 5;
    static constexpr int kCellWidth = 25;
    static constexpr int kCellHeight = 40;
    static constexpr int kColumnPitch = 30;
    static constexpr int kRowPitch = 48;
    static constexpr int kFirstCellX = 30;
    static constexpr int kFirstCellY = 50;
    // The lit window, inclusive bounds.
    static constexpr int kWindowLeft = 19;
    static constexpr int kWindowTop = 35;

    static constexpr int PanelWidth(int columns) { return kColumnPitch * columns + 49; }
    static constexpr int PanelHeight(int rows) { return kRowPitch * rows + 91; }
    static constexpr int WindowRight(int columns) { return PanelWidth(columns) - 17; }
    static constexpr int WindowBottom(int rows) { return PanelHeight(rows) - 35; }
    static constexpr int CellX(int column) { return kFirstCellX + kColumnPitch * column; }
    static constexpr int CellY(int row) { return kFirstCellY + kRowPitch * row; }
};

static_assert(ModuleGeometry::PanelWidth(16) == 529 && ModuleGeometry::PanelHeight(2) == 187);
static_assert(ModuleGeometry::WindowRight(16) == 512 && ModuleGeometry::WindowBottom(2) == 152);
