#pragma once
// The panel's whole-number zoom: "Zoom 1x" to "Zoom 4x" on the window menu, starting at the
// command line's choice or else at the desktop's scale rounded down. Only the panel picture grows
// (each dot a block of whole device pixels); the window fits it, the other controls stay.

#include "app/command_line.h"
#include "platform/framework/dialog.h"

#include <optional>

class CPanelZoom {
public:
    // Window-menu commands, multiples of 16: 1x first.
    static constexpr unsigned kFirstCommand = 0x0300;

    CPanelZoom(platform::CDialogEx& dialog, int panelControlId) : m_dialog(dialog), m_controlId(panelControlId) {}

    // Before the dialog runs: the zoom to start with (1 to kMostZoom) instead of the desktop's scale.
    void ChooseStart(int zoom) { m_start = zoom; }
    // While the window initialises: the items go on the window menu (null: none)...
    void AddMenuItems(platform::CSystemMenu* menu);
    // ...and once the start view shows, the panel takes the start zoom.
    void ShowStartZoom();
    // A window-menu command (low four bits cleared); false when it is none of the zoom's.
    bool OnSysCommand(unsigned command);
    int Zoom() const { return m_zoom; }

private:
    void Apply(int zoom);
    void UpdateChecks();

    platform::CDialogEx& m_dialog;
    const int m_controlId;
    std::optional<int> m_start;
    int m_zoom = 1;
};

// The picture with each pixel repeated into a zoom x zoom block, as a zoomed panel shows it
// (zoom 1: the picture itself); --snapshot-zoom writes it.
platform::DibImage ZoomedPicture(const platform::DibImage& image, int zoom);
