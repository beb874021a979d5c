#pragma once
// The About box: template 100, nothing of its own beyond the base dialog.
#include "platform/framework/dialog.h"

class CAboutDlg : public platform::CDialogEx {
public:
    CAboutDlg();
};
