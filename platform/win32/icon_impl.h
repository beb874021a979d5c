#pragma once
// The Win32 side of Icon: icon handles made from the .ico images that suit the system's large and
// small icon sizes at its DPI, and the number of images the file holds.
#include "platform/framework/icon.h"
#include "platform/win32/windows_api.h"

struct platform::Icon::Impl {
    Impl() = default;
    ~Impl() {
        for (const HICON made : {icon, smallIcon}) {
            if (made != nullptr) {
                DestroyIcon(made);
            }
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    HICON icon = nullptr;
    HICON smallIcon = nullptr; // the caption's; null when it could not be made
    int imageCount = 0;
};
