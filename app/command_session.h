#pragma once
// What the command line asks of a run: a replay device, the port, connecting, recording, the end
// of a timed run, and on exit the picture, the rows as text and the check of the rows.

#include "app/board_session.h"
#include "app/capture_recorder.h"
#include "app/command_line.h"
#include "app/imported_capture.h"
#include "app/module_view.h"
#include "app/timed_link_timing.h"
#include "app/timing_marks.h"
#include "app/transfer_log.h"
#include "capture/capture_import.h"
#include "lcd/lcd_controller.h"
#include "link/serial_port.h"
#include "platform/framework/dialog.h"
#include "platform/framework/interval_timer.h"
#include "platform/replay_device.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The rows as the panel shows them now, for --print, --expect and Copy Screen Text: the shown
// model's rows, or blank rows (spaces) while its display is off and the glass shows nothing.
std::vector<std::vector<std::uint8_t>> ScreenRows(const CModuleView& view, const CLcdController& classic);

class CCommandSession {
public:
    struct Parts {
        platform::CDialogEx& dialog;
        CSerialPort& port;
        CLcdController& controller;
        const CModuleView& view;
        CTransferLog& log;
        CCaptureRecorder& recorder;
        CImportedCapture& imported;
        CTimingMarks& marks;
        const CTimedLinkTiming& linkTiming;
    };

    CCommandSession(const Parts& parts, CommandLineOptions options) : m_parts(parts), m_options(std::move(options)) {}
    ~CCommandSession();
    CCommandSession(const CCommandSession&) = delete;
    CCommandSession& operator=(const CCommandSession&) = delete;

    // From inside the window's loop, once the window is up.
    void Start();
    // True when the session takes the message instead of a box (then it goes to standard error).
    bool TakeMessage(std::u16string_view text);
    // After the window has ended: picture, rows, check. The process's exit status.
    int Finish();

    const CommandLineOptions& Options() const { return m_options; }

private:
    using Clock = std::chrono::steady_clock;

    bool OpenAndConnect();
    bool StartReplay();
    bool StartImport();
    bool StartReplayDevice(Recording recording);
    bool WriteImportRecording(const ImportResult& result);
    bool StartBoard();
    void CheckBoard();
    void Fail(const std::string& what);
    void CheckRecording();
    void End();
    void CheckIdle();
    void CheckLink();
    void CheckAnswered();
    bool CheckExpectedRows();
    bool ReportLinkTiming() const;

    Parts m_parts;
    const CommandLineOptions m_options;
    std::unique_ptr<platform::CReplayDevice> m_replay;
    // An imported capture's timing findings, for the summary at the end of a headless run.
    std::string m_timingSummary;
    // What a capture that starts mid-session assumed, for the window's box.
    std::string m_importNotes;
    std::unique_ptr<IBoardSession> m_board;
    platform::CIntervalTimer m_endTimer;
    platform::CIntervalTimer m_idleTimer;
    platform::CIntervalTimer m_linkTimer;
    platform::CIntervalTimer m_boardTimer;
    std::vector<std::u16string> m_messages;
    std::uint64_t m_seenGeneration = 0;
    std::uint64_t m_seenTotal = 0;
    Clock::time_point m_lastFrame{};
    // When the start byte went out at start-up, and whether the device has acknowledged it.
    std::optional<Clock::time_point> m_startSent;
    bool m_answered = false;
    bool m_failed = false;
};
