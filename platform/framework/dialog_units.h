#pragma once
// Dialog units to pixels, the way Windows converts a dialog template's geometry.
#include <cstdint>
#include <string_view>

namespace platform {

struct DialogBaseUnits {
    int x = 0; // average character width of the dialog font, in pixels
    int y = 0; // character height of the dialog font, in pixels
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// number * numerator / denominator with a 64-bit intermediate, rounded half away from zero;
// -1 for a zero denominator or a result out of range, as Windows' MulDiv.
constexpr int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    const std::int64_t product = std::int64_t{number} * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = denominator < 0 ? -std::int64_t{denominator} : denominator;
    const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
    if (rounded > 0x7FFFFFFF) {
        return -1; // the result does not fit, as Windows reports it
    }
    return static_cast<int>(negative ? -rounded : rounded);
}

// Base units from the pixel width of the 52 letters A-Z a-z and the font height: the
// average width rounded to a whole pixel, as Windows derives them for a dialog font.
constexpr DialogBaseUnits BaseUnitsFromFontMetrics(int alphabetWidth, int height) {
    return {(alphabetWidth / 26 + 1) / 2, height};
}

constexpr int HorizontalDluToPixels(int dlu, DialogBaseUnits units) {
    return MulDiv(dlu, units.x, 4);
}
constexpr int VerticalDluToPixels(int dlu, DialogBaseUnits units) {
    return MulDiv(dlu, units.y, 8);
}

constexpr PixelRect DluRectToPixels(int x, int y, int width, int height, DialogBaseUnits units) {
    return {HorizontalDluToPixels(x, units), VerticalDluToPixels(y, units), HorizontalDluToPixels(width, units),
            VerticalDluToPixels(height, units)};
}

// The base units of the font the toolkit gives for this family and point size.
DialogBaseUnits FontBaseUnits(std::u16string_view family, int pointSize);

} // namespace platform
