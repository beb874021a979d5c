// Base units of a dialog font as the system computes them: the average width of the 52 letters
// and the character height of the font at the given size on the screen.
#include "platform/framework/dialog_units.h"

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

namespace platform {

DialogBaseUnits FontBaseUnits(std::u16string_view family, int pointSize) {
    const HDC screen = GetDC(nullptr);
    const int height = -MulDiv(pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    const std::wstring face = win32::Wide(family);
    const HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    const HGDIOBJ previous = SelectObject(screen, font);
    constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32W(screen, kAlphabet, 52, &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return BaseUnitsFromFontMetrics(extent.cx, metrics.tmHeight);
}

} // namespace platform
