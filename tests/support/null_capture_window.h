#pragma once
// A capture window that does nothing: for tests and benchmarks that drive the poller or the
// classic sink without a window. Fakes that watch one call derive from it and override just that.

#include "link/capture_window.h"

#include <string_view>

namespace tessary_test {

class CNullCaptureWindow : public ICaptureWindow {
public:
    void InvalidateWindow() override {}
    void SetPictureImage(int /*id*/, const platform::DibImage& /*image*/) override {}
    void SetTimer(int /*id*/, int /*periodMs*/) override {}
    void KillTimer(int /*id*/) override {}
    void ShowMessage(std::u16string_view /*text*/) override {}
    void UpdateData(bool /*save*/) override {}
    void AppendFrameLog(std::u16string_view /*line*/) override {}
};

} // namespace tessary_test
