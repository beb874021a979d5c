#pragma once
// The main window: owns the port, the controller model, the renderer and the poller, and
// routes the buttons, the polling timer and the system menu to them.
#include "app/capture_keeper.h"
#include "app/module_view.h"
#include "app/panel_zoom.h"
#include "app/timing_marks.h"
#include "lcd/lcd_controller.h"
#include "link/capture_poller.h"
#include "link/capture_window.h"
#include "link/link_watch.h"
#include "link/serial_port.h"
#include "platform/framework/dialog.h"
#include "platform/framework/win_app.h"
#include "render/panel_renderer.h"

#include <cstddef>
#include <string>

class CTessaryDlg : public platform::CDialogEx, public ICaptureWindow, private ILinkStatusListener {
public:
    // The frame log keeps at least this many of the most recent lines, and drops the oldest
    // kFrameLogTrim in one go when it has that many more: a capture running for days keeps its
    // memory flat, and no frame pays for moving the whole log.
    static constexpr std::size_t kFrameLogLines = 10000;
    static constexpr std::size_t kFrameLogTrim = 1000;

    CTessaryDlg();
    ~CTessaryDlg() override;

    void AppendFrameLog(std::u16string_view line) override;
    // A message the keeper takes (a run without a screen, or a box the command line declined)
    // goes to it instead of a box.
    void ShowMessage(std::u16string_view text) override;

    const platform::Icon& OnQueryDragIcon() const { return m_icon; }
    const std::u16string& PortName() const { return m_portName; }
    const std::u16string& FrameLog() const { return m_frameLog; }
    bool IsPortOpen() const { return m_serialPort.IsOpen(); }
    const CPanelRenderer& Renderer() const { return m_renderer; }
    CCaptureKeeper& Keeper() { return m_keeper; }
    CCapturePoller& Poller() { return m_poller; }
    const CLinkWatch& LinkWatch() const { return m_linkWatch; }
    const CModuleView& ModuleView() const { return m_moduleView; }
    // Before DoModal: start in the module view with this glass and backlight (FindModuleSize,
    // FindModuleTheme look them up by name). Without it the classic view shows.
    void ChooseStartView(const ModuleSize& size, const ModuleTheme& theme) { m_moduleView.ChooseStart(size, theme); }
    // Before DoModal: the backlight of the module view, which does not show until chosen.
    void ChooseModuleTheme(const ModuleTheme& theme) { m_moduleView.ChooseTheme(theme); }
    // Before DoModal: the panel's zoom (1 to kMostZoom) instead of the desktop's scale rounded down.
    void ChooseZoom(int zoom) { m_zoom.ChooseStart(zoom); }
    const CPanelZoom& PanelZoom() const { return m_zoom; }
    // Where a timed source puts its timing findings for the transfer log; cleared at each
    // "Connect && Begin", when transfer indices start again.
    CTimingMarks& TimingMarks() { return m_timingMarks; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::CDataExchange& exchange) override;
    bool OnWndMsg(const platform::WindowMessage& message) override;

private:
    static const platform::MessageMapEntry<CTessaryDlg> kMessageMap[];

    void OnSysCommand(unsigned id, std::intptr_t param);
    void OnPaint();
    void OnTest();
    void OnTest2();
    void OnOpenPort();
    void OnConnectBegin();
    void OnClosePort();
    void OnTimer(int timerId);
    void OnEndSim();
    void ShowStatusPicture(int bitmapId);
    void RestorePort();
    // Trouble on the link shows in the caption and its reason on standard error: no box, and the
    // window's controls and texts stay as they are.
    void OnLinkStatus(std::u16string_view status, const std::string& reason) override;
    void ShowLinkNote(std::u16string_view note) override;

    platform::Icon m_icon;
    platform::CStatic m_panelPicture;
    std::u16string m_portName;
    platform::CStatic m_statusIndicator;
    std::u16string m_frameLog;
    CSerialPort m_serialPort;
    CLcdController m_controller;
    CPanelRenderer m_renderer;
    CCapturePoller m_poller;
    CModuleView m_moduleView;
    CPanelZoom m_zoom{*this, CPanelRenderer::kPanelControlId};
    CTimingMarks m_timingMarks;
    CCaptureKeeper m_keeper;
    CLinkWatch m_linkWatch{m_serialPort, m_poller, *this};
    // A port still open when the process ends without unwinding gets its settings back all the same.
    platform::CEndingGuard m_restorePort{[this] { RestorePort(); }};
    // What the status indicator shows since the first switch; the control paints from it.
    platform::DibImage m_statusPicture;
    std::size_t m_frameLogLineCount = 0;
};
