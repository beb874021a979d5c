#pragma once
// The main window as the capture poller sees it: window services plus the frame log.

#include "platform/window_services.h"

#include <string_view>

// Virtual base: the dialog framework implements the services, the main window adds the log.
class ICaptureWindow : public virtual platform::IWindowServices {
public:
    // Appends one frame's log line to the window's frame log text.
    virtual void AppendFrameLog(std::u16string_view line) = 0;
    // A note about the link that needs no answer (a timed link's device lost transfers): shown
    // where it does not stop the capture.
    virtual void ShowLinkNote(std::u16string_view /*note*/) {}

protected:
    ~ICaptureWindow() = default;
};
