#pragma once
// Finding the window menu's items by their text, as a user sees them.
#include "platform/win32/windows_api.h"

#include <string>

namespace tessary_test {

// The system menu item with that text, as a command id; 0 when there is none.
inline UINT MenuCommand(HMENU menu, const wchar_t* wanted) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        std::wstring text(64, L'\0');
        text.resize(
            static_cast<std::size_t>(GetMenuStringW(menu, static_cast<UINT>(i), text.data(), 64, MF_BYPOSITION)));
        if (text == wanted) {
            return GetMenuItemID(menu, i);
        }
    }
    return 0;
}

} // namespace tessary_test
