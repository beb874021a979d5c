#pragma once
// The glass sizes of the module view and where each of their cells reads the display RAM.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct ModuleSize {
    std::string_view name; // "16x2": columns x rows, as the modules are sold
    int columns = 0;
    int rows = 0;
    // DDRAM address of each row's first cell. Rows 3 and 4 go on with lines 1 and 2 at the module's width.
    std::array<std::uint8_t, 4> rowStart{};
    // A 16x1 glass is wired as 8x2: from this column on, row 1 shows line 2 from 0x40 (0: not folded).
    int foldColumn = 0;

    // The unshifted DDRAM address of the cell at (row, column); both inside the glass.
    constexpr std::uint8_t Address(int row, int column) const {
        if (foldColumn != 0 && column >= foldColumn) {
            return static_cast<std::uint8_t>(0x40 + column - foldColumn);
        }
        return static_cast<std::uint8_t>(rowStart[static_cast<std::size_t>(row)] + column);
    }
    constexpr int Cells() const { return columns * rows; }
};

inline constexpr int kModuleMaxColumns = 40;
inline constexpr int kModuleMaxRows = 4;

inline constexpr std::array<ModuleSize, 8> kModuleGlassSizes{{
    {"16x2", 16, 2, {0x00, 0x40, 0, 0}, 0},
    {"8x2", 8, 2, {0x00, 0x40, 0, 0}, 0},
    {"16x1", 16, 1, {0x00, 0, 0, 0}, 8},
    {"20x2", 20, 2, {0x00, 0x40, 0, 0}, 0},
    {"24x2", 24, 2, {0x00, 0x40, 0, 0}, 0},
    {"40x2", 40, 2, {0x00, 0x40, 0, 0}, 0},
    {"16x4", 16, 4, {0x00, 0x40, 0x10, 0x50}, 0},
    {"20x4", 20, 4, {0x00, 0x40, 0x14, 0x54}, 0},
}};

// The module view's default size.
inline constexpr const ModuleSize& kDefaultModuleSize = kModuleGlassSizes[0];

// The size of that name ("16x2", "20x4", ...), exactly as listed; nothing for any other text.
inline const ModuleSize* FindModuleSize(std::string_view name) {
    for (const ModuleSize& size : kModuleGlassSizes) {
        if (size.name == name) {
            return &size;
        }
    }
    return nullptr;
}
