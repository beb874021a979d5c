#pragma once
// What the core asks of the main window. The dialog implements it; tests use a recorder.

#include "platform/dib_image.h"

#include <string_view>

namespace platform {

class IWindowServices {
public:
    // Repaint the whole client area, picture controls included, background erased.
    virtual void InvalidateWindow() = 0;
    // The picture control shows this very image (no copy) at its own size until given another.
    virtual void SetPictureImage(int controlId, const DibImage& image) = 0;
    // A running timer with the same id is replaced; killing a stopped one does nothing.
    virtual void SetTimer(int timerId, int periodMs) = 0;
    virtual void KillTimer(int timerId) = 0;
    // Modal: OK button, exclamation icon, caption the application name. Timers keep ticking meanwhile.
    virtual void ShowMessage(std::u16string_view text) = 0;
    // The dialog's data exchange: true reads the controls into the members, false the reverse.
    virtual void UpdateData(bool saveAndValidate) = 0;

protected:
    ~IWindowServices() = default;
};

// Nothing to show on: pictures drawn away from any window (snapshots, reference pictures, benches)
// are read straight from their renderer.
class CNoWindow final : public IWindowServices {
public:
    void InvalidateWindow() override {}
    void SetPictureImage(int, const DibImage&) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    void ShowMessage(std::u16string_view) override {}
    void UpdateData(bool) override {}
};

} // namespace platform
