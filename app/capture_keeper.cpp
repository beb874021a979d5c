#include "app/capture_keeper.h"

#include "app/ports_dlg.h"
#include "app/screen_text.h"
#include "capture/capture_file.h"
#include "capture/capture_import.h"
#include "platform/framework/desktop.h"
#include "res/dialogs/dialog_templates.h"

#include <array>
#include <cstdio>

CCaptureKeeper::CCaptureKeeper(platform::CDialogEx& dialog, CSerialPort& port, CLcdController& controller,
                               const CModuleView& view, CCapturePoller& poller, CTimingMarks& marks)
    : m_dialog(dialog), m_port(port), m_controller(controller), m_view(view), m_poller(poller), m_marks(marks),
      m_logWindow(u"Transfer Log", CTransferLogTable::ColumnTitles(), m_table) {
    poller.AddSink(m_log);
    poller.AddSink(m_recorder);
    poller.AddSink(m_imported); // after the log: it hands the log an imported capture's times
    poller.AddSink(m_linkTiming);
}

CCaptureKeeper::~CCaptureKeeper() = default;

void CCaptureKeeper::SetOptions(const CommandLineOptions& options) {
    m_poller.SetTimedLinkWanted(options.timed);
    m_session = std::make_unique<CCommandSession>(CCommandSession::Parts{m_dialog, m_port, m_controller, m_view, m_log,
                                                                         m_recorder, m_imported, m_marks, m_linkTiming},
                                                  options);
}

void CCaptureKeeper::OnInitDialog(platform::CSystemMenu* menu) {
    if (menu != nullptr) {
        menu->AppendSeparator();
        menu->AppendString(kIdSavePanelPicture, u"Save Panel Picture...");
        menu->AppendString(kIdStartRecording, u"Start Recording...");
        menu->AppendString(kIdStopRecording, u"Stop Recording");
        menu->AppendString(kIdTransferLog, u"Transfer Log");
        menu->AppendString(kIdCopyScreenText, u"Copy Screen Text");
        menu->AppendString(kIdPorts, u"Ports...");
        menu->AppendString(kIdOpenCapture, u"Open Capture...");
        menu->AppendCheckItem(kIdTimedLink, u"Timed link", m_poller.IsTimedLinkWanted());
    }
    ShowRecordingState();
    // While the window runs the file is kept current; an idle capture costs nothing here.
    m_flushTimer.Start(kFlushMs, [this] {
        m_recorder.Flush();
        ShowRecordingState();
    });
    if (m_session) {
        m_startTimer.StartOnce(0, [this] {
            m_session->Start();
            ShowRecordingState();
        });
    }
}

bool CCaptureKeeper::OnSysCommand(unsigned id) {
    switch (id & 0xFFF0U) {
    case kIdSavePanelPicture:
        SavePanelPicture();
        return true;
    case kIdStartRecording:
        StartRecording();
        return true;
    case kIdStopRecording:
        StopRecording();
        return true;
    case kIdTransferLog:
        ShowTransferLog();
        return true;
    case kIdCopyScreenText:
        CopyScreenText();
        return true;
    case kIdPorts:
        ShowPorts();
        return true;
    case kIdOpenCapture:
        AskForCapture();
        return true;
    case kIdTimedLink:
        ToggleTimedLink();
        return true;
    default:
        return false;
    }
}

bool CCaptureKeeper::TakeMessage(std::u16string_view text) {
    return m_session && m_session->TakeMessage(text);
}

void CCaptureKeeper::OnPortClosing() {
    m_imported.Forget();
    if (!m_recorder.IsRecording() || !m_port.IsOpen()) {
        return;
    }
    // Nothing reads the port after this; what it holds is the end of the stream.
    std::array<std::uint8_t, 256> tail{};
    for (std::uint32_t waiting = m_port.BytesWaiting(); waiting > 0; waiting = m_port.BytesWaiting()) {
        const std::uint32_t got = m_port.Read(std::span(tail).first(std::min<std::size_t>(waiting, tail.size())));
        if (got == 0) {
            break;
        }
        m_recorder.TakeTail(std::span(tail).first(got));
    }
    m_recorder.Stop();
    ShowRecordingState();
}

int CCaptureKeeper::OnExit() {
    m_flushTimer.Stop();
    return m_session ? m_session->Finish() : 0;
}

std::string CCaptureKeeper::ScreenText() const {
    std::string text;
    for (const std::vector<std::uint8_t>& codes : ScreenRows(m_view, m_controller)) {
        text += RowText(codes) + "\n";
    }
    return text;
}

void CCaptureKeeper::SavePanelPicture() {
    const std::string path =
        platform::AskSaveFileName(m_dialog, u"Save Panel Picture", u"PNG pictures (*.png)", u"panel.png");
    if (!path.empty() && !platform::SavePng(m_view.ShownPanel(), path)) {
        m_dialog.ShowMessage(u"Could not write the picture.");
    }
}

void CCaptureKeeper::StartRecording() {
    const std::string path =
        platform::AskSaveFileName(m_dialog, u"Start Recording", u"Recordings (*.bin);;All files (*)", u"capture.bin");
    std::string error;
    // The save dialog has asked before replacing a file.
    if (path.empty()) {
        return;
    }
    if (!m_recorder.Start(path, true, error)) {
        m_dialog.ShowMessage(u"Could not start the recording.");
        return;
    }
    ShowRecordingState();
    // In the middle of a capture the stream alone would replay from the wrong state (and at the
    // wrong frame width): the file begins with the state the frames so far have built.
    if (m_port.IsOpen() && m_log.Generation() > 0) {
        m_recorder.ResumeFrom(ControllerStateFrames(m_view.Model(), m_controller));
    }
}

void CCaptureKeeper::StopRecording() {
    m_recorder.Stop();
    ShowRecordingState();
}

void CCaptureKeeper::ShowRecordingState() {
    const bool recording = m_recorder.IsRecording();
    if (platform::CSystemMenu* const menu = m_dialog.GetSystemMenu()) {
        menu->EnableItem(kIdStartRecording, !recording);
        menu->EnableItem(kIdStopRecording, recording);
    }
    m_caption.SetRecording(recording);
    const bool ended = m_recordingShown && !recording && !m_recorder.Error().empty();
    m_recordingShown = recording;
    if (ended) {
        // The state is shown before the box, whose own loop runs this again.
        const std::string text = "The recording stopped: " + m_recorder.Path() + ": " + m_recorder.Error();
        m_dialog.ShowMessage(Utf16ForDisplay(text));
    }
}

void CCaptureKeeper::ShowPorts() {
    CPortsDlg ports;
    ports.DoModal();
}

void CCaptureKeeper::ShowTransferLog() {
    m_logWindow.Show(m_dialog);
}

void CCaptureKeeper::CopyScreenText() {
    const std::string text = ScreenText();
    platform::SetClipboardText(std::u16string(text.begin(), text.end()));
}

void CCaptureKeeper::AskForCapture() {
    const std::string path = platform::AskOpenFileName(m_dialog, u"Open Capture",
                                                       u"Logic-analyser captures (*.vcd *.sr *.csv);;All files (*)");
    if (!path.empty()) {
        OpenCapture(path);
    }
}

// As --import does: what was read and assumed goes to standard error, and to a box when a
// mid-session start had to be assumed; then the port opens on the capture and connects.
bool CCaptureKeeper::OpenCapture(const std::string& path) {
    LogicCapture capture;
    ImportResult result;
    std::string error;
    if (!ReadCaptureFile(path, capture, error) || !ImportCapture(capture, {}, result, error)) {
        std::fprintf(stderr, "tessary: %s: %s\n", path.c_str(), error.c_str());
        std::fflush(stderr);
        m_dialog.ShowMessage(Utf16ForDisplay("Could not open the capture " + path + ": " + error));
        return false;
    }
    std::string notes;
    for (const std::string& note : result.notes) {
        std::fprintf(stderr, "tessary: %s: %s\n", path.c_str(), note.c_str());
        notes += note + "\n";
    }
    std::fflush(stderr);
    if (result.assumedTransfers > 0) {
        m_dialog.ShowMessage(Utf16ForDisplay(notes));
    }
    if (m_port.IsOpen()) {
        m_dialog.SendWindowMessage({platform::MessageKind::Command, IDC_CLOSE_PORT});
    }
    m_captureDevice = std::make_unique<platform::CReplayDevice>(std::move(result.recording), false);
    if (!m_captureDevice->Start()) {
        m_dialog.ShowMessage(u"Could not set up the replay device.");
        return false;
    }
    m_port.SetOpenOptions(m_captureDevice->OpenOptions());
    m_imported.Set(TransferTimes(result), result.findings);
    const std::string& device = m_captureDevice->Path();
    platform::SetControlText(m_dialog, IDC_PORT_NAME, std::u16string(device.begin(), device.end()));
    m_dialog.SendWindowMessage({platform::MessageKind::Command, IDC_OPEN_PORT});
    if (!m_port.IsOpen()) {
        return false;
    }
    m_dialog.SendWindowMessage({platform::MessageKind::Command, IDC_CONNECT_BEGIN});
    return true;
}

// Asked for at the next "Connect & Begin"; a capture running now goes on as it is.
void CCaptureKeeper::ToggleTimedLink() {
    m_poller.SetTimedLinkWanted(!m_poller.IsTimedLinkWanted());
    if (platform::CSystemMenu* const menu = m_dialog.GetSystemMenu()) {
        menu->CheckItem(kIdTimedLink, m_poller.IsTimedLinkWanted());
    }
}
