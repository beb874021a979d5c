#include "app/tessary_dlg.h"

#include "app/about_dlg.h"
#include "app/minimised_icon.h"
#include "res/dialogs/dialog_templates.h"
#include "res/resources.h"

#include <algorithm>
#include <cstdio>

namespace {
using Entry = platform::MessageMapEntry<CTessaryDlg>;
} // namespace

const platform::MessageMapEntry<CTessaryDlg> CTessaryDlg::kMessageMap[] = {
    Entry::SysCommand(&CTessaryDlg::OnSysCommand),
    Entry::Paint(&CTessaryDlg::OnPaint),
    Entry::Clicked(IDC_TEST, &CTessaryDlg::OnTest),
    Entry::Clicked(IDC_TEST2, &CTessaryDlg::OnTest2),
    Entry::Clicked(IDC_OPEN_PORT, &CTessaryDlg::OnOpenPort),
    Entry::Clicked(IDC_CONNECT_BEGIN, &CTessaryDlg::OnConnectBegin),
    Entry::Clicked(IDC_CLOSE_PORT, &CTessaryDlg::OnClosePort),
    Entry::Timer(&CTessaryDlg::OnTimer),
    Entry::Clicked(IDC_END_SIM, &CTessaryDlg::OnEndSim),
};

CTessaryDlg::CTessaryDlg()
    : CDialogEx(*TessaryDialogTemplate(IDD_TESSARY_DIALOG), TessaryResources()),
      m_icon(platform::Icon::Load(TessaryResources(), IDR_MAINFRAME)), m_renderer(m_controller, *this),
      m_poller(m_serialPort, m_controller, m_renderer, *this), m_moduleView(*this, m_renderer),
      m_keeper(*this, m_serialPort, m_controller, m_moduleView, m_poller, m_timingMarks) {
    m_poller.AddSink(m_moduleView);
}

// A port still open when the dialog ends gets its saved settings back, so the next program
// finds the port as it was before this one.
CTessaryDlg::~CTessaryDlg() {
    RestorePort();
}

void CTessaryDlg::RestorePort() {
    if (m_serialPort.IsOpen()) {
        m_keeper.OnPortClosing();
        m_serialPort.Close();
    }
}

bool CTessaryDlg::OnWndMsg(const platform::WindowMessage& message) {
    return platform::DispatchMessageMap<CTessaryDlg>(*this, kMessageMap, message);
}

void CTessaryDlg::DoDataExchange(platform::CDataExchange& exchange) {
    CDialogEx::DoDataExchange(exchange);
    platform::DDX_Control(exchange, IDC_PANEL, m_panelPicture);
    platform::DDX_CBString(exchange, IDC_PORT_NAME, m_portName);
    platform::DDX_Control(exchange, IDC_STATUS, m_statusIndicator);
    platform::DDX_LBString(exchange, IDC_FRAME_LOG, m_frameLog);
    if (exchange.m_bSaveAndValidate) {
        m_frameLogLineCount = static_cast<std::size_t>(std::count(m_frameLog.begin(), m_frameLog.end(), u'\n'));
    }
}

bool CTessaryDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // The keeper's items come before the About item, so the menu still ends with it.
    m_keeper.OnInitDialog(GetSystemMenu());
    m_moduleView.AddMenuItems(GetSystemMenu());
    m_zoom.AddMenuItems(GetSystemMenu());
    if (platform::CSystemMenu* const menu = GetSystemMenu()) {
        const std::u16string_view about = TessaryString(IDS_ABOUTBOX);
        if (!about.empty()) {
            menu->AppendSeparator();
            menu->AppendString(IDM_ABOUTBOX, about);
        }
    }
    SetIcon(m_icon, true);
    SetIcon(m_icon, false);
    m_renderer.LoadImages();
    m_moduleView.ShowStartView();
    m_zoom.ShowStartZoom();
    m_portName = u"Com2";
    UpdateData(false);
    // The port is closed here (nothing has opened it yet), so its open flag is already clear.
    return true;
}

void CTessaryDlg::OnSysCommand(unsigned id, std::intptr_t param) {
    if ((id & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else if (!m_keeper.OnSysCommand(id) && !m_moduleView.OnSysCommand(id & 0xFFF0u) &&
               !m_zoom.OnSysCommand(id & 0xFFF0u)) {
        CDialogEx::OnSysCommand(id, param);
    }
}

void CTessaryDlg::OnPaint() {
    if (!IsIconic()) {
        CDialogEx::OnPaint();
        return;
    }
    platform::CPaintDC dc(*this);
    dc.EraseIconBackground();
    const int iconSize = platform::SystemIconSize();
    const platform::PixelRect client = ClientRect();
    const IconPosition at = MinimisedIconPosition(client.width, client.height, iconSize, iconSize);
    dc.DrawIcon(at.x, at.y, m_icon);
}

void CTessaryDlg::OnTest() {
    m_renderer.DrawTestGlyph();
}

void CTessaryDlg::OnTest2() {
    m_renderer.ShowTestPattern();
}

void CTessaryDlg::OnOpenPort() {
    UpdateData(true);
    const SerialOpenResult result = m_serialPort.Open(m_portName);
    if (result != SerialOpenResult::Opened) {
        // The reason first: the box keeps its text and may hold the thread until it is closed.
        std::fprintf(stderr, "tessary: cannot open %s: %s\n", m_serialPort.Where().c_str(),
                     m_serialPort.OpenFailure().c_str());
        std::fflush(stderr);
        ShowMessage(SerialOpenMessage(result));
        return;
    }
    SetTimer(CLinkWatch::kTimerId, CLinkWatch::kTimerPeriodMs);
    ShowStatusPicture(IDB_PORT_OPEN);
    UpdateData(false);
    InvalidateWindow();
}

void CTessaryDlg::OnClosePort() {
    m_poller.Stop();
    KillTimer(CLinkWatch::kTimerId);
    m_keeper.OnPortClosing();
    m_serialPort.Close();
    m_linkWatch.OnPortClosed();
    ShowStatusPicture(IDB_PORT_CLOSED);
}

void CTessaryDlg::OnConnectBegin() {
    m_timingMarks.Clear(); // before the capture's first transfer can be marked
    m_poller.Begin();
}

void CTessaryDlg::OnEndSim() {
    m_poller.Stop();
}

void CTessaryDlg::OnTimer(int timerId) {
    if (timerId == CCapturePoller::kTimerId) {
        m_poller.Tick();
    } else if (timerId == CModuleView::kBlinkTimerId) {
        m_moduleView.OnBlinkTimer();
    } else if (timerId == CLinkWatch::kTimerId) {
        m_linkWatch.Check(CLinkWatch::Clock::now());
    } else {
        CDialogEx::OnTimer(timerId);
    }
}

// A fresh copy of the bitmap replaces the one shown before; the control paints from it.
void CTessaryDlg::ShowStatusPicture(int bitmapId) {
    m_statusPicture = TessaryResources().LoadBitmapResource(bitmapId);
    m_statusIndicator.SetBitmap(m_statusPicture);
}

void CTessaryDlg::OnLinkStatus(std::u16string_view status, const std::string& reason) {
    m_keeper.Caption().SetLinkStatus(status);
    if (!reason.empty()) {
        std::fprintf(stderr, "tessary: %s\n", reason.c_str());
        std::fflush(stderr);
    }
}

// In the caption, never a box: it comes from the per-frame path. Standard error too, for headless runs.
void CTessaryDlg::ShowLinkNote(std::u16string_view note) {
    m_keeper.Caption().SetLinkStatus(note);
    std::fprintf(stderr, "tessary: %s\n", std::string(note.begin(), note.end()).c_str());
    std::fflush(stderr);
}

void CTessaryDlg::ShowMessage(std::u16string_view text) {
    if (!m_keeper.TakeMessage(text)) {
        CDialogEx::ShowMessage(text);
    }
}

void CTessaryDlg::AppendFrameLog(std::u16string_view line) {
    m_frameLog.append(line);
    m_frameLogLineCount += static_cast<std::size_t>(std::count(line.begin(), line.end(), u'\n'));
    if (m_frameLogLineCount < kFrameLogLines + kFrameLogTrim) {
        return;
    }
    std::size_t cut = 0;
    for (std::size_t i = 0; i < kFrameLogTrim; ++i) {
        cut = m_frameLog.find(u'\n', cut) + 1;
    }
    m_frameLog.erase(0, cut);
    m_frameLogLineCount -= kFrameLogTrim;
}
