#include "app/panel_zoom.h"

#include "platform/drawing.h"

#include <algorithm>
#include <string>

namespace {

constexpr unsigned kCommandStep = 0x10;

unsigned ZoomCommand(int zoom) {
    return CPanelZoom::kFirstCommand + kCommandStep * static_cast<unsigned>(zoom - 1);
}

} // namespace

void CPanelZoom::AddMenuItems(platform::CSystemMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    menu->AppendSeparator();
    for (int zoom = 1; zoom <= kMostZoom; ++zoom) {
        const std::string text = "Zoom " + std::to_string(zoom) + "x";
        menu->AppendCheckItem(ZoomCommand(zoom), std::u16string(text.begin(), text.end()), false);
    }
}

void CPanelZoom::ShowStartZoom() {
    Apply(m_start.value_or(std::min(m_dialog.WholeDisplayScale(), kMostZoom)));
}

bool CPanelZoom::OnSysCommand(unsigned command) {
    if (command < ZoomCommand(1) || command > ZoomCommand(kMostZoom)) {
        return false;
    }
    Apply(static_cast<int>((command - kFirstCommand) / kCommandStep) + 1);
    return true;
}

// The control keeps its zoom for every picture it is given, so a view switch keeps it too.
void CPanelZoom::Apply(int zoom) {
    m_zoom = std::clamp(zoom, 1, kMostZoom);
    m_dialog.SetPictureZoom(m_controlId, m_zoom);
    m_dialog.FitWindowToControl(m_controlId);
    m_dialog.InvalidateWindow();
    UpdateChecks();
}

platform::DibImage ZoomedPicture(const platform::DibImage& image, int zoom) {
    if (zoom <= 1 || image.IsEmpty()) {
        return image;
    }
    platform::DibImage zoomed = platform::DibImage::Create(image.Width() * zoom, image.Height() * zoom);
    platform::StretchBlt(zoomed, {0, 0, zoomed.Width(), zoomed.Height()}, image, {0, 0, image.Width(), image.Height()});
    return zoomed;
}

void CPanelZoom::UpdateChecks() {
    if (platform::CSystemMenu* const menu = m_dialog.GetSystemMenu()) {
        for (int zoom = 1; zoom <= kMostZoom; ++zoom) {
            menu->CheckItem(ZoomCommand(zoom), zoom == m_zoom);
        }
    }
}
