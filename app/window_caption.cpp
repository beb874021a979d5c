#include "app/window_caption.h"

void CWindowCaption::SetRecording(bool recording) {
    if (recording != m_recording) {
        m_recording = recording;
        Show();
    }
}

void CWindowCaption::SetLinkStatus(std::u16string_view status) {
    if (status != m_linkStatus) {
        m_linkStatus = status;
        Show();
    }
}

std::u16string CWindowCaption::Text() const {
    std::u16string text(m_dialog.Template().caption);
    if (m_recording) {
        text += u" - Recording";
    }
    if (!m_linkStatus.empty()) {
        text += u" - " + m_linkStatus;
    }
    return text;
}

void CWindowCaption::Show() {
    m_dialog.SetCaption(Text());
}
