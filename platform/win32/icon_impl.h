#pragma once
// The Win32 side of Icon: one icon handle made from the .ico image that suits the system's large
// icon size, and the number of images the file holds.
#include "platform/framework/icon.h"
#include "platform/win32/windows_api.h"

struct platform::Icon::Impl {
    Impl() = default;
    ~Impl() {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    HICON icon = nullptr;
    int imageCount = 0;
};
