#include "app/tessary_app.h"

#include "app/tessary_dlg.h"

CTessaryApp::CTessaryApp(const char* programPath, CommandLineOptions options)
    : CWinApp(programPath, options.headless), m_options(std::move(options)) {
    m_restartManagerSupportFlags = kRestartFlag;
}

// The parser has accepted only names the lookups know, so neither comes back empty here.
void CTessaryApp::ChooseView(CTessaryDlg& dialog) const {
    const ModuleTheme* const theme = m_options.theme.empty() ? &kDefaultModuleTheme : FindModuleTheme(m_options.theme);
    const ModuleSize* const size = FindModuleSize(m_options.module);
    if (theme != nullptr && size != nullptr) {
        dialog.ChooseStartView(*size, *theme);
    } else if (theme != nullptr) {
        dialog.ChooseModuleTheme(*theme);
    }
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
    ChooseView(dialog);
    if (m_options.zoom) {
        dialog.ChooseZoom(*m_options.zoom);
    }
    dialog.DoModal();
    m_exitCode = dialog.Keeper().OnExit();
    return false; // no loop of the application's own: the program ends with its dialog
}
