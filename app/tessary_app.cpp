#include "app/tessary_app.h"

#include "app/tessary_dlg.h"

CTessaryApp::CTessaryApp(const char* programPath, CommandLineOptions options)
    : CWinApp(programPath), m_options(std::move(options)) {
    m_restartManagerSupportFlags = kRestartFlag;
}

bool CTessaryApp::InitInstance() {
    // Common-control registration, the ActiveX control container, the shell manager and the
    // control-bar clean-up have no counterpart here: Qt widgets need no registration, and no
    // dialog of the program holds an ActiveX, shell or control-bar control.
    CWinApp::InitInstance();
    SetNativeVisualStyle();
    SetRegistryKey(u"Local AppWizard-Generated Applications");
    CTessaryDlg dialog;
    dialog.Keeper().SetOptions(m_options);
    dialog.DoModal();
    m_exitCode = dialog.Keeper().OnExit();
    return false; // no loop of the application's own: the program ends with its dialog
}
