#pragma once
// The application object: runs the main window modally and ends when it closes.
#include "platform/framework/win_app.h"

class CTessaryApp : public platform::CWinApp {
public:
    explicit CTessaryApp(const char* programPath);

protected:
    bool InitInstance() override;
};
