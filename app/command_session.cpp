#include "app/command_session.h"

#include "app/panel_zoom.h"
#include "app/ports_dlg.h"
#include "app/screen_text.h"
#include "capture/capture_file.h"
#include "platform/framework/desktop.h"
#include "res/dialogs/dialog_templates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr int kIdleCheckMs = 50;
constexpr int kLinkCheckMs = 100;
constexpr int kBoardCheckMs = 20;
constexpr std::u16string_view kConnected = u"Connected.";

std::string Narrow(std::u16string_view text) {
    std::string narrow;
    for (const char16_t unit : text) {
        narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return narrow;
}

int Milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000.0));
}

bool ShownDisplayOn(const CModuleView& view, const CLcdController& classic) {
    return view.IsModuleShown() ? view.Model().IsDisplayOn() : classic.IsDisplayOn();
}

} // namespace

std::vector<std::vector<std::uint8_t>> ScreenRows(const CModuleView& view, const CLcdController& classic) {
    std::vector<std::vector<std::uint8_t>> rows = ShownRows(view, classic);
    if (!ShownDisplayOn(view, classic)) {
        for (std::vector<std::uint8_t>& row : rows) {
            std::fill(row.begin(), row.end(), std::uint8_t{0x20});
        }
    }
    return rows;
}

CCommandSession::~CCommandSession() = default;

void CCommandSession::Start() {
    if ((!m_options.replay.empty() && !StartReplay()) || (!m_options.import.empty() && !StartImport()) ||
        (!m_options.avr.empty() && !StartBoard())) {
        End();
        return;
    }
    const std::string port = m_replay ? m_replay->Path() : m_board ? m_board->Path() : m_options.port;
    if (!port.empty()) {
        platform::SetControlText(m_parts.dialog, IDC_PORT_NAME, std::u16string(port.begin(), port.end()));
    }
    if (m_options.ConnectsAtStart() && !OpenAndConnect() && m_options.headless) {
        End();
        return;
    }
    if (m_board && m_options.headless) {
        // The board keeps --for's time itself, in simulated seconds.
        m_boardTimer.Start(kBoardCheckMs, [this] { CheckBoard(); });
    } else if (m_options.forSeconds) {
        m_endTimer.StartOnce(Milliseconds(*m_options.forSeconds), [this] { End(); });
    }
    if (m_options.untilIdleSeconds) {
        m_lastFrame = Clock::now();
        m_idleTimer.Start(kIdleCheckMs, [this] { CheckIdle(); });
    }
    if (m_startSent) {
        m_linkTimer.Start(kLinkCheckMs, [this] { CheckLink(); });
    }
    // Last, once the run's timers go: the box holds this function until it is closed.
    if (!m_importNotes.empty()) {
        m_parts.dialog.ShowMessage(Utf16ForDisplay(m_importNotes));
    }
}

bool CCommandSession::StartReplay() {
    std::ifstream file(platform::PathFromUtf8(m_options.replay), std::ios::binary);
    std::vector<std::uint8_t> stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        Fail("--replay: cannot read " + m_options.replay);
        return false;
    }
    Recording recording;
    if (std::string error; !ParseRecording(stream, recording, error)) {
        Fail("--replay: " + m_options.replay + ": " + error);
        return false;
    }
    // A recording of this replay says where its bytes came from.
    m_parts.recorder.SetSource(RecordingSource::Replay);
    return StartReplayDevice(std::move(recording));
}

bool CCommandSession::StartReplayDevice(Recording recording) {
    m_replay = std::make_unique<platform::CReplayDevice>(std::move(recording), m_options.fast);
    if (!m_replay->Start()) {
        Fail("cannot set up the replay device");
        return false;
    }
    m_parts.port.SetOpenOptions(m_replay->OpenOptions());
    return true;
}

// The capture is read and decoded whole before anything plays; what was read and assumed goes to
// standard error, and in the window (without --no-box) to a box once the capture plays.
bool CCommandSession::StartImport() {
    const std::string& path = m_options.import;
    LogicCapture capture;
    ImportResult result;
    std::string error;
    if (!ReadCaptureFile(path, capture, error) ||
        !ImportCapture(capture, {m_options.channels, m_options.layout}, result, error)) {
        Fail("--import: " + path + ": " + error);
        return false;
    }
    std::string shown;
    for (const std::string& note : result.notes) {
        std::fprintf(stderr, "tessary: %s: %s\n", path.c_str(), note.c_str());
        shown += note + "\n";
    }
    std::fflush(stderr);
    m_timingSummary = result.timingSummary;
    m_parts.imported.Set(TransferTimes(result), result.findings);
    if (!m_options.record.empty() && !WriteImportRecording(result)) {
        return false;
    }
    if (!m_options.headless && !m_options.noBox && result.assumedTransfers > 0) {
        m_importNotes = shown;
    }
    return StartReplayDevice(std::move(result.recording));
}

// The capture as a recording with its times (bare: the frames alone); the file was checked before
// the window opened not to replace one without --force.
bool CCommandSession::WriteImportRecording(const ImportResult& result) {
    const std::vector<std::uint8_t>& bytes = m_options.recordRaw ? result.recording.stream : result.recordingFile;
    std::ofstream file(platform::PathFromUtf8(m_options.record), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        Fail(std::string(m_options.RecordOption()) + ": cannot write " + m_options.record);
        return false;
    }
    return true;
}

bool CCommandSession::StartBoard() {
    std::string error;
    // The transfer log's Timing column shows the board's findings by transfer.
    m_board = StartBoardSession(
        m_options, [&marks = m_parts.marks](const TimingFinding& finding) { marks.Add(finding); }, error);
    if (!m_board) {
        Fail(error);
        return false;
    }
    return true;
}

// A headless board run ends once the board has reached --for's simulated time and the window has
// taken every transfer it made.
void CCommandSession::CheckBoard() {
    if (m_board->Done() && m_parts.log.Total() >= m_board->Transfers()) {
        End();
    }
}

// As the two buttons would; the recording starts before the start byte goes out, so it holds the
// capture from its first byte.
bool CCommandSession::OpenAndConnect() {
    m_parts.dialog.SendWindowMessage({platform::MessageKind::Command, IDC_OPEN_PORT});
    if (!m_parts.port.IsOpen()) {
        Fail("the port did not open");
        return false;
    }
    std::string error;
    const auto format = m_options.recordRaw ? CCaptureRecorder::Format::Bare : CCaptureRecorder::Format::WithHeader;
    // An import's recording is the capture itself, written when it was read.
    if (!m_options.record.empty() && m_options.import.empty() &&
        !m_parts.recorder.Start(m_options.record, m_options.force, error, format)) {
        Fail(std::string(m_options.RecordOption()) + ": " + m_options.record + ": " + error);
        return false;
    }
    const std::size_t shown = m_messages.size();
    m_startSent = Clock::now();
    m_parts.dialog.SendWindowMessage({platform::MessageKind::Command, IDC_CONNECT_BEGIN});
    for (std::size_t i = shown; i < m_messages.size(); ++i) {
        if (m_messages[i] != kConnected) {
            m_startSent.reset();
            Fail("the capture did not start");
            return false;
        }
    }
    return true;
}

bool CCommandSession::TakeMessage(std::u16string_view text) {
    m_messages.emplace_back(text);
    // The poller shows it once the device has acknowledged the start byte.
    m_answered = m_answered || text == kConnected;
    if (m_options.noBox && text == kConnected) {
        return true;
    }
    if (m_options.headless) {
        std::fprintf(stderr, "tessary: %s\n", Narrow(text).c_str());
        return true;
    }
    return false;
}

void CCommandSession::Fail(const std::string& what) {
    std::fprintf(stderr, "tessary: %s\n", what.c_str());
    m_failed = true;
}

void CCommandSession::End() {
    m_boardTimer.Stop();
    m_endTimer.Stop();
    m_idleTimer.Stop();
    m_linkTimer.Stop();
    m_parts.dialog.EndDialog(platform::kIdOk);
}

// The window's link watch has told standard error why; a run without a screen has nothing more
// to wait for, and a run with one has failed all the same.
void CCommandSession::CheckLink() {
    if (!m_parts.port.IsOpen() || !m_parts.port.HasDeviceGone()) {
        return;
    }
    m_linkTimer.Stop();
    m_failed = true;
    if (m_options.headless) {
        End();
    }
}

// A run that saw nothing from the device must not pass.
void CCommandSession::CheckAnswered() {
    if (!m_startSent || m_answered) {
        return;
    }
    const double waited = std::chrono::duration<double>(Clock::now() - *m_startSent).count();
    std::array<char, 32> seconds{};
    std::snprintf(seconds.data(), seconds.size(), "%.1f", waited);
    Fail("no answer from the device on " + m_parts.port.Where() + ": the start byte 0xF5 had no acknowledgement in " +
         seconds.data() + " s");
}

void CCommandSession::CheckIdle() {
    const Clock::time_point now = Clock::now();
    if (m_parts.log.Generation() != m_seenGeneration || m_parts.log.Total() != m_seenTotal) {
        m_seenGeneration = m_parts.log.Generation();
        m_seenTotal = m_parts.log.Total();
        m_lastFrame = now;
    } else if (now - m_lastFrame >= std::chrono::duration<double>(*m_options.untilIdleSeconds)) {
        End();
    }
}

int CCommandSession::Finish() {
    m_boardTimer.Stop();
    m_endTimer.Stop();
    m_idleTimer.Stop();
    m_linkTimer.Stop();
    CheckAnswered();
    CheckRecording();
    if (!m_options.snapshot.empty() &&
        !platform::SavePng(ZoomedPicture(m_parts.view.ShownPanel(), m_options.snapshotZoom), m_options.snapshot)) {
        Fail("--snapshot: cannot write " + m_options.snapshot);
    }
    if (m_options.print) {
        for (const std::vector<std::uint8_t>& codes : ScreenRows(m_parts.view, m_parts.controller)) {
            std::printf("%s\n", RowText(codes).c_str());
        }
        std::fflush(stdout);
    }
    if (!m_options.expect.empty() && !CheckExpectedRows()) {
        m_failed = true;
    }
    if (m_options.headless && !m_timingSummary.empty()) {
        std::fprintf(stderr, "tessary: %s: %s\n", m_options.import.c_str(), m_timingSummary.c_str());
    }
    if (m_board && !m_board->Report(m_options.checkTiming)) {
        m_failed = true;
    }
    if (m_options.timed && !ReportLinkTiming()) {
        m_failed = true;
    }
    return m_failed ? 1 : 0;
}

// A timed link's findings, as a board run reports its own; false when --check-timing fails the run.
bool CCommandSession::ReportLinkTiming() const {
    const CTimedLinkTiming& timing = m_parts.linkTiming;
    if (!timing.Judged()) {
        if (m_options.checkTiming) {
            std::fprintf(stderr,
                         "tessary: --check-timing: the device never sent on the timed link: nothing was judged\n");
        }
        return !m_options.checkTiming;
    }
    if (timing.Findings() > 0 || m_options.checkTiming) {
        std::fprintf(stderr, "%s", timing.Summary().c_str());
    }
    return !m_options.checkTiming || timing.Findings() == 0;
}

// A recording that could not be written fails the run: a CI job must not pass with the file cut
// short. The last buffered bytes go out now, so a failure there is caught too.
void CCommandSession::CheckRecording() {
    m_parts.recorder.Flush();
    const std::string& error = m_parts.recorder.Error();
    if (error.empty()) {
        return;
    }
    const bool told = std::any_of(m_messages.begin(), m_messages.end(), [](const std::u16string& message) {
        return message.starts_with(u"The recording stopped");
    });
    if (told) {
        m_failed = true;
    } else {
        Fail("The recording stopped: " + m_parts.recorder.Path() + ": " + error);
    }
}

bool CCommandSession::CheckExpectedRows() {
    bool matched = true;
    const std::vector<std::vector<std::uint8_t>> shown = ScreenRows(m_parts.view, m_parts.controller);
    if (m_options.expect.size() > shown.size()) {
        std::fprintf(stderr, "tessary: --expect: %zu rows expected, the panel shows %zu\n", m_options.expect.size(),
                     shown.size());
        matched = false;
    }
    for (std::size_t row = 0; row < m_options.expect.size() && row < shown.size(); ++row) {
        const std::vector<std::uint8_t>& codes = shown[row];
        if (!RowMatches(codes, m_options.expect[row])) {
            std::fprintf(stderr, "tessary: --expect: row %zu shows \"%s\", expected \"%s\"\n", row + 1,
                         RowText(codes).c_str(), m_options.expect[row].c_str());
            matched = false;
        }
    }
    return matched;
}
