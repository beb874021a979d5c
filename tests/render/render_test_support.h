#pragma once
// Shared by the renderer's tests: the two colours of the sheet and a window that records calls.

#include "platform/dib_image.h"
#include "platform/window_services.h"

#include <string>
#include <utility>
#include <vector>

namespace render_test {

inline constexpr platform::Rgb kUnlit{212, 225, 13};
inline constexpr platform::Rgb kLit{0, 0, 0};

class RecordingWindow final : public platform::IWindowServices {
public:
    void InvalidateWindow() override { ++invalidations; }
    void SetPictureImage(int controlId, const platform::DibImage& image) override {
        pictures.emplace_back(controlId, &image);
    }
    void SetTimer(int, int) override { ++otherCalls; }
    void KillTimer(int) override { ++otherCalls; }
    void ShowMessage(std::u16string_view) override { ++otherCalls; }
    void UpdateData(bool) override { ++otherCalls; }

    int invalidations = 0;
    int otherCalls = 0;
    std::vector<std::pair<int, const platform::DibImage*>> pictures;
};

} // namespace render_test
