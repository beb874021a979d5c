#pragma once
// Pictures drawn by the real renderers away from any window (the snapshot programs' and the tests'
// reference pictures), and written out as PNG files.

#include "platform/dib_image.h"
#include "platform/window_services.h"

#include <string_view>

namespace artwork {

// Nothing to show on: the picture is read straight from the renderer.
class NoWindow final : public platform::IWindowServices {
public:
    void InvalidateWindow() override {}
    void SetPictureImage(int, const platform::DibImage&) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    void ShowMessage(std::u16string_view) override {}
    void UpdateData(bool) override {}
};

// Writes the picture as an RGB PNG file; false when that failed.
bool WritePng(const platform::DibImage& image, const char* path);

} // namespace artwork
