#include "app/about_dlg.h"

#include "res/dialogs/dialog_templates.h"
#include "res/resources.h"

CAboutDlg::CAboutDlg() : CDialogEx(*TessaryDialogTemplate(IDD_ABOUTBOX), TessaryResources()) {}
