// The in-process device of a running source on a POSIX pseudo-terminal.
#include "platform/source_device.h"

#include "platform/posix/pty_line.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace platform {

namespace {

// The source is asked for more only while less than this waits unsent: about 20 ms of the line.
constexpr std::size_t kBacklog = 256;
constexpr std::size_t kChunk = 64;
constexpr int kIdleMs = 50;
constexpr auto kLead = std::chrono::milliseconds(5); // written ahead of the line, at most

using Clock = std::chrono::steady_clock;

} // namespace

struct CSourceDevice::Line {
    Line(IDeviceSource& lineSource, bool linePaced) : source(lineSource), paced(linePaced) {}

    void Run();
    bool TakeInput();
    void Refill(std::chrono::microseconds& wait);
    void Send();

    IDeviceSource& source;
    const bool paced;
    std::vector<std::uint8_t> out;
    std::size_t sent = 0;
    bool started = false;
    Clock::time_point lineFree{}; // when the line has carried what was written so far
    std::atomic<bool> allWritten{true};
    CPtyLine pty; // last: its thread stops before the members it uses go
};

// One loop: take what the program sent (a start byte starts the source over), let the source
// run while little waits, then send what the line may carry by now.
void CSourceDevice::Line::Run() {
    for (;;) {
        std::chrono::microseconds wait = std::chrono::milliseconds(kIdleMs);
        Refill(wait);
        const bool pending = sent < out.size();
        const Clock::time_point now = Clock::now();
        const bool lineReady = pending && (!paced || lineFree <= now + kLead);
        if (pending && !lineReady) {
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::microseconds>(lineFree - kLead - now));
        }
        const auto timeoutMs = static_cast<int>(std::clamp<long long>((wait.count() + 999) / 1000, 0, kIdleMs));
        const std::optional<short> events = pty.Wait(static_cast<short>(POLLIN | (lineReady ? POLLOUT : 0)), timeoutMs);
        if (!events) {
            return;
        }
        if ((*events & POLLIN) != 0 && TakeInput()) {
            continue;
        }
        if ((*events & POLLOUT) != 0) {
            Send();
        }
    }
}

bool CSourceDevice::Line::TakeInput() {
    std::array<std::uint8_t, 256> input{};
    const ssize_t got = read(pty.Master(), input.data(), input.size());
    if (got <= 0 || std::find(input.begin(), input.begin() + got, kStartByte) == input.begin() + got) {
        return false;
    }
    out.assign(1, kAcknowledgeByte);
    sent = 0;
    lineFree = Clock::now();
    started = true;
    allWritten = false;
    source.Start();
    return true;
}

void CSourceDevice::Line::Refill(std::chrono::microseconds& wait) {
    if (!started) {
        return;
    }
    if (sent == out.size()) {
        out.clear();
        sent = 0;
    }
    if (out.size() - sent < kBacklog) {
        wait = std::min(wait, source.Produce(out));
    }
    allWritten = sent == out.size();
}

void CSourceDevice::Line::Send() {
    const std::size_t size = std::min(kChunk, out.size() - sent);
    const ssize_t put = write(pty.Master(), out.data() + sent, size);
    if (put <= 0) {
        return;
    }
    sent += static_cast<std::size_t>(put);
    const auto lineTime =
        std::chrono::microseconds(static_cast<long long>(static_cast<double>(put) * 1e6 / kLineBytesPerSecond));
    lineFree = std::max(lineFree, Clock::now()) + lineTime;
    allWritten = sent == out.size();
}

CSourceDevice::CSourceDevice(IDeviceSource& source, bool paced) : m_source(source), m_paced(paced) {}

CSourceDevice::~CSourceDevice() = default;

bool CSourceDevice::Start() {
    auto line = std::make_unique<Line>(m_source, m_paced);
    if (!line->pty.Open()) {
        return false;
    }
    m_path = line->pty.Path();
    line->pty.Start([device = line.get()] { device->Run(); });
    m_line = std::move(line);
    return true;
}

bool CSourceDevice::Drained() const {
    if (!m_line || !m_line->allWritten) {
        return false;
    }
    int waiting = 0;
    return ioctl(m_line->pty.Terminal(), FIONREAD, &waiting) == 0 && waiting == 0;
}

} // namespace platform
