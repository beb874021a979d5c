#include "platform/posix/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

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

} // namespace

void CFileDescriptor::Reset(int fd) {
    if (m_fd >= 0) {
        close(m_fd);
    }
    m_fd = fd;
}

CPtyLine::~CPtyLine() {
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = write(m_stopWrite.Get(), &stop, 1);
        m_thread.join();
    }
}

bool CPtyLine::Open() {
    m_master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    std::array<char, 256> name{};
    if (m_master.Get() < 0 || grantpt(m_master.Get()) != 0 || unlockpt(m_master.Get()) != 0 ||
        ptsname_r(m_master.Get(), name.data(), name.size()) != 0) {
        return false;
    }
    m_path = name.data();
    m_terminal.Reset(open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    std::array<int, 2> stop{-1, -1};
    if (m_terminal.Get() < 0 || !MakeRaw(m_terminal.Get()) || fcntl(m_master.Get(), F_SETFL, O_NONBLOCK) != 0 ||
        pipe2(stop.data(), O_CLOEXEC) != 0) {
        return false;
    }
    m_stopRead.Reset(stop[0]);
    m_stopWrite.Reset(stop[1]);
    return true;
}

void CPtyLine::Start(std::function<void()> loop) {
    m_thread = std::thread(std::move(loop));
}

std::optional<short> CPtyLine::Wait(short events, int timeoutMs) const {
    std::array<pollfd, 2> fds = {pollfd{m_master.Get(), events, 0}, pollfd{m_stopRead.Get(), POLLIN, 0}};
    if (poll(fds.data(), fds.size(), timeoutMs) < 0) {
        return errno == EINTR ? std::optional<short>(0) : std::nullopt;
    }
    if ((fds[1].revents & POLLIN) != 0 || (fds[0].revents & POLLNVAL) != 0) {
        return std::nullopt;
    }
    return fds[0].revents;
}

} // namespace platform
