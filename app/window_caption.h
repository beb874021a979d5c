#pragma once
// The main window's caption: the program's name, then what the user should know at a glance and
// that the window's controls do not show (a recording running, a device gone or silent). Each
// part is set by whoever knows it; the caption shows them in a fixed order.

#include "platform/framework/dialog.h"

#include <string>
#include <string_view>

class CWindowCaption {
public:
    explicit CWindowCaption(platform::CDialogEx& dialog) : m_dialog(dialog) {}

    void SetRecording(bool recording);
    // What is wrong with the link, in a few words; empty when nothing is.
    void SetLinkStatus(std::u16string_view status);

    // The caption as shown, e.g. "Tessary - Recording - Device gone".
    std::u16string Text() const;

private:
    void Show();

    platform::CDialogEx& m_dialog;
    bool m_recording = false;
    std::u16string m_linkStatus;
};
