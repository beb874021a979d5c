#pragma once
// What the program keeps of a capture besides the panel: the window menu's picture, recording,
// transfer log and screen text, and the command line's run. The main window owns one and hands it
// the window messages that are its own; the window's controls and behaviour stay as they are.

#include "app/capture_recorder.h"
#include "app/command_line.h"
#include "app/command_session.h"
#include "app/imported_capture.h"
#include "app/module_view.h"
#include "app/timed_link_timing.h"
#include "app/timing_marks.h"
#include "app/transfer_log.h"
#include "app/transfer_log_table.h"
#include "app/window_caption.h"
#include "lcd/lcd_controller.h"
#include "link/capture_poller.h"
#include "link/serial_port.h"
#include "platform/framework/dialog.h"
#include "platform/framework/interval_timer.h"
#include "platform/framework/table_window.h"

#include <memory>
#include <string>

class CCaptureKeeper {
public:
    // System-menu command ids of the window menu's items.
    static constexpr unsigned kIdSavePanelPicture = 0x0100;
    static constexpr unsigned kIdStartRecording = 0x0110;
    static constexpr unsigned kIdStopRecording = 0x0120;
    static constexpr unsigned kIdTransferLog = 0x0130;
    static constexpr unsigned kIdCopyScreenText = 0x0140;
    static constexpr unsigned kIdPorts = 0x0150;
    static constexpr unsigned kIdOpenCapture = 0x0160;
    static constexpr unsigned kIdTimedLink = 0x0170;
    static constexpr int kFlushMs = 250;

    CCaptureKeeper(platform::CDialogEx& dialog, CSerialPort& port, CLcdController& controller, const CModuleView& view,
                   CCapturePoller& poller, CTimingMarks& marks);
    ~CCaptureKeeper();
    CCaptureKeeper(const CCaptureKeeper&) = delete;
    CCaptureKeeper& operator=(const CCaptureKeeper&) = delete;

    // Before the window runs: what the command line asked for.
    void SetOptions(const CommandLineOptions& options);
    // From OnInitDialog: the menu items, then the command line's run once the window's loop runs.
    void OnInitDialog(platform::CSystemMenu* menu);
    // False when the id is not one of the keeper's.
    bool OnSysCommand(unsigned id);
    // True when the message is taken instead of shown in a box.
    bool TakeMessage(std::u16string_view text);
    // The port is about to close: the recording takes what the port still holds, and ends.
    void OnPortClosing();
    // After the window has ended: the command line's outputs. The process's exit status.
    int OnExit();

    const CTransferLog& TransferLog() const { return m_log; }
    const CCaptureRecorder& Recorder() const { return m_recorder; }
    CWindowCaption& Caption() { return m_caption; }
    // The visible rows as --print writes them, one a line.
    std::string ScreenText() const;
    // A logic analyser's capture played as a replay through a port of its own, as "Open Capture..."
    // does with the file chosen; false, with a box saying why, when it cannot be read or decoded.
    bool OpenCapture(const std::string& path);
    // Sends the capture's own times and timing findings to the log at the start that plays it.
    CImportedCapture& ImportedCapture() { return m_imported; }

private:
    void SavePanelPicture();
    void StartRecording();
    void StopRecording();
    void ShowTransferLog();
    void CopyScreenText();
    void ShowPorts();
    void AskForCapture();
    void ToggleTimedLink();
    // The menu offers the recording item that fits, and the caption says whether one runs; a
    // recording that ended by itself (a file error) is reported once.
    void ShowRecordingState();

    platform::CDialogEx& m_dialog;
    CWindowCaption m_caption{m_dialog};
    CSerialPort& m_port;
    CLcdController& m_controller;
    const CModuleView& m_view;
    CTransferLog m_log;
    CCaptureRecorder m_recorder;
    CCapturePoller& m_poller;
    CTimingMarks& m_marks; // the transfer log reads it, a board run of the command line fills it
    CTransferLogTable m_table{m_log, &m_marks};
    CImportedCapture m_imported{m_log, m_marks};
    CTimedLinkTiming m_linkTiming{m_poller, m_marks};
    platform::CTableWindow m_logWindow;
    platform::CIntervalTimer m_flushTimer;
    platform::CIntervalTimer m_startTimer;
    std::unique_ptr<CCommandSession> m_session;
    // What plays the capture the menu opened; replaced by the next one.
    std::unique_ptr<platform::CReplayDevice> m_captureDevice;
    bool m_recordingShown = false;
};
