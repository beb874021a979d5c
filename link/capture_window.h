#pragma once
// The main window as the capture poller sees it: window services plus the frame log.

#include "platform/window_services.h"

#include <string_view>

class ICaptureWindow : public platform::IWindowServices {
public:
    // Appends one frame's log line to the window's frame log text.
    virtual void AppendFrameLog(std::u16string_view line) = 0;

protected:
    ~ICaptureWindow() = default;
};
