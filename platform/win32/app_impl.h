#pragma once
// The Win32 side of the application object that the rest of the layer and its tests reach.
#include "platform/framework/win_app.h"
#include "platform/win32/windows_api.h"

namespace platform::win32 {

// The program's windows stay off screen (the application object says so; none: on screen).
inline bool OffScreen() {
    const CWinApp* const application = CWinApp::Current();
    return application != nullptr && application->IsOffScreen();
}

// The handler the application object gives the console: Ctrl+C, Ctrl+Break and the console's
// close end every open dialog as Escape would. Called on a thread other than the window thread.
BOOL WINAPI OnConsoleEvent(DWORD event);

} // namespace platform::win32
