// The in-process capture device on a POSIX pseudo-terminal.
#include "platform/replay_device.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

constexpr std::size_t kChunk = 64;
constexpr int kPacingMs = 2;

bool MakeRaw(int fd) {
    termios state{};
    if (tcgetattr(fd, &state) != 0) {
        return false;
    }
    cfmakeraw(&state);
    state.c_cflag |= static_cast<tcflag_t>(CS8 | CREAD | CLOCAL);
    return cfsetispeed(&state, B115200) == 0 && cfsetospeed(&state, B115200) == 0 &&
           tcsetattr(fd, TCSANOW, &state) == 0;
}

class CDescriptor {
public:
    CDescriptor() = default;
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() { Reset(-1); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    void Reset(int fd) {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = fd;
    }
    int Get() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace

// The terminal's two ends, the stop pipe and the thread that drives the device end.
struct CReplayDevice::Line {
    explicit Line(CReplayPacer& streamPacer) : pacer(streamPacer) {}
    ~Line() {
        if (thread.joinable()) {
            const char stop = 1;
            [[maybe_unused]] const ssize_t written = write(stopWrite.Get(), &stop, 1);
            thread.join();
        }
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool Open(std::string& path);
    void Run();

    CReplayPacer& pacer;
    CDescriptor master;
    CDescriptor terminal;
    CDescriptor stopRead;
    CDescriptor stopWrite;
    std::atomic<std::size_t> played{0};
    std::thread thread;
};

bool CReplayDevice::Line::Open(std::string& path) {
    master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    std::array<char, 256> name{};
    if (master.Get() < 0 || grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0 ||
        ptsname_r(master.Get(), name.data(), name.size()) != 0) {
        return false;
    }
    path = name.data();
    // The device holds the terminal end open as well, so the line stays up while the program
    // closes and reopens its port.
    terminal.Reset(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    std::array<int, 2> stop{-1, -1};
    if (terminal.Get() < 0 || !MakeRaw(terminal.Get()) || fcntl(master.Get(), F_SETFL, O_NONBLOCK) != 0 ||
        pipe2(stop.data(), O_CLOEXEC) != 0) {
        return false;
    }
    stopRead.Reset(stop[0]);
    stopWrite.Reset(stop[1]);
    return true;
}

// One loop: take what the program sent (a start byte restarts the stream), then send what the
// line could have carried by now.
void CReplayDevice::Line::Run() {
    for (;;) {
        const std::span<const std::uint8_t> due = pacer.Due();
        const auto wantOut = static_cast<short>(due.empty() ? 0 : POLLOUT);
        std::array<pollfd, 2> fds = {pollfd{master.Get(), static_cast<short>(POLLIN | wantOut), 0},
                                     pollfd{stopRead.Get(), POLLIN, 0}};
        if (poll(fds.data(), fds.size(), pacer.Pending() ? kPacingMs : 1000) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0 || (fds[0].revents & POLLNVAL) != 0) {
            return;
        }
        std::array<std::uint8_t, 256> input{};
        const ssize_t got = (fds[0].revents & POLLIN) != 0 ? read(master.Get(), input.data(), input.size()) : 0;
        if (got > 0 && pacer.TakeInput(std::span(input).first(static_cast<std::size_t>(got)))) {
            played = 0;
            continue;
        }
        if (due.empty() || (fds[0].revents & POLLOUT) == 0) {
            continue;
        }
        const ssize_t put = write(master.Get(), due.data(), std::min(kChunk, due.size()));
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
    if (!line->Open(m_path)) {
        return false;
    }
    line->thread = std::thread([device = line.get()] { device->Run(); });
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
