// The in-process capture device on a POSIX pseudo-terminal.
#include "platform/replay_device.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>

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

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

} // namespace

CReplayDevice::CReplayDevice(std::vector<std::uint8_t> stream, bool fast) : m_stream(std::move(stream)), m_fast(fast) {}

CReplayDevice::~CReplayDevice() {
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = write(m_stopWrite, &stop, 1);
        m_thread.join();
    }
    CloseIfOpen(m_stopRead);
    CloseIfOpen(m_stopWrite);
    CloseIfOpen(m_terminal);
    CloseIfOpen(m_master);
}

bool CReplayDevice::Start() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::array<char, 256> name{};
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name.data(), name.size()) != 0) {
        return false;
    }
    m_path = name.data();
    // The device holds the terminal end open as well, so the line stays up while the program
    // closes and reopens its port.
    m_terminal = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::array<int, 2> stop{-1, -1};
    if (m_terminal < 0 || !MakeRaw(m_terminal) || fcntl(m_master, F_SETFL, O_NONBLOCK) != 0 ||
        pipe2(stop.data(), O_CLOEXEC) != 0) {
        return false;
    }
    m_stopRead = stop[0];
    m_stopWrite = stop[1];
    m_thread = std::thread([this] { Run(); });
    return true;
}

// One loop: take what the program sent (a start byte restarts the stream), then send what the
// line could have carried by now.
void CReplayDevice::Run() {
    std::vector<std::uint8_t> out;
    std::size_t sent = 0;
    Clock::time_point started{};
    for (;;) {
        const std::size_t due = Due(out.size(), started);
        const bool pending = sent < out.size();
        const bool wantOut = pending && due > sent;
        std::array<pollfd, 2> fds = {pollfd{m_master, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0},
                                     pollfd{m_stopRead, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), pending ? kPacingMs : 1000) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0 || (fds[0].revents & POLLNVAL) != 0) {
            return;
        }
        std::array<std::uint8_t, 256> input{};
        const ssize_t got = (fds[0].revents & POLLIN) != 0 ? read(m_master, input.data(), input.size()) : 0;
        if (got > 0 && std::find(input.begin(), input.begin() + got, kStartByte) != input.begin() + got) {
            out.assign(1, kAcknowledgeByte);
            out.insert(out.end(), m_stream.begin(), m_stream.end());
            sent = 0;
            m_played = 0;
            started = Clock::now();
            continue;
        }
        if (!wantOut || (fds[0].revents & POLLOUT) == 0) {
            continue;
        }
        const ssize_t put = write(m_master, out.data() + sent, std::min(kChunk, due - sent));
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
            m_played = sent - 1;
        }
    }
}

// How many bytes of the stream the line could have carried since it started.
std::size_t CReplayDevice::Due(std::size_t size, Clock::time_point started) const {
    if (m_fast) {
        return size;
    }
    const std::chrono::duration<double> elapsed = Clock::now() - started;
    return std::min(size, static_cast<std::size_t>(elapsed.count() * kLineBytesPerSecond) + 1);
}

} // namespace platform
