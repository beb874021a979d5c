#pragma once
// The application object: runs the main window modally and ends when it closes.
#include "app/command_line.h"
#include "platform/framework/win_app.h"

class CTessaryDlg;

class CTessaryApp : public platform::CWinApp {
public:
    // options: what the command line asked for (read before the toolkit started).
    explicit CTessaryApp(const char* programPath, CommandLineOptions options = {});
    // The process's exit status once Run has returned.
    int ExitCode() const { return m_exitCode; }

protected:
    bool InitInstance() override;

private:
    // --module and --theme: the view the window starts in.
    void ChooseView(CTessaryDlg& dialog) const;

    const CommandLineOptions m_options;
    int m_exitCode = 0;
};
