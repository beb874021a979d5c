// The in-process capture device on a POSIX pseudo-terminal.
#include "platform/replay_device.h"

#include "platform/posix/pty_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace platform {

namespace {

constexpr std::size_t kChunk = 64;
constexpr int kPacingMs = 2;

} // namespace

struct CReplayDevice::Line {
    explicit Line(CReplayPacer& streamPacer) : pacer(streamPacer) {}

    void Run();

    CReplayPacer& pacer;
    std::atomic<std::size_t> played{0};
    CPtyLine pty; // last: its thread stops before the members it uses go
};

// One loop: take what the program sent (a start byte restarts the stream), then send what the
// line could have carried by now.
void CReplayDevice::Line::Run() {
    for (;;) {
        const std::span<const std::uint8_t> due = pacer.Due();
        const auto wantOut = static_cast<short>(due.empty() ? 0 : POLLOUT);
        const std::optional<short> events =
            pty.Wait(static_cast<short>(POLLIN | wantOut), pacer.Pending() ? kPacingMs : 1000);
        if (!events) {
            return;
        }
        std::array<std::uint8_t, 256> input{};
        const ssize_t got = (*events & POLLIN) != 0 ? read(pty.Master(), input.data(), input.size()) : 0;
        if (got > 0 && pacer.TakeInput(std::span(input).first(static_cast<std::size_t>(got)))) {
            played = 0;
            continue;
        }
        if (due.empty() || (*events & POLLOUT) == 0) {
            continue;
        }
        const ssize_t put = write(pty.Master(), due.data(), std::min(kChunk, due.size()));
        if (put > 0) {
            pacer.Sent(static_cast<std::size_t>(put));
            played = pacer.Played();
        }
    }
}

CReplayDevice::CReplayDevice(Recording recording, bool fast) : m_pacer(std::move(recording), fast) {}

CReplayDevice::~CReplayDevice() = default;

bool CReplayDevice::Start() {
    auto line = std::make_unique<Line>(m_pacer);
    if (!line->pty.Open()) {
        return false;
    }
    m_path = line->pty.Path();
    line->pty.Start([device = line.get()] { device->Run(); });
    m_line = std::move(line);
    return true;
}

SerialOpenOptions CReplayDevice::OpenOptions() const {
    return {}; // the terminal opens like any port
}

std::size_t CReplayDevice::BytesPlayed() const {
    return m_line ? m_line->played.load() : 0;
}

} // namespace platform
