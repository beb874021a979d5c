#include "platform/posix/serial_receiver.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace platform {
namespace {

constexpr std::size_t kReadSize = std::size_t{64} * 1024;

// Not every driver counts line errors (pseudo-terminals do not).
bool ReadCounts(int fd, LineErrorCounts& counts) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) {
        return false;
    }
    const auto count = [](int value) { return static_cast<std::uint32_t>(value); };
    counts = {count(icount.frame), count(icount.overrun), count(icount.parity), count(icount.brk),
              count(icount.buf_overrun)};
    return true;
}

bool HungUp(int fd) {
    pollfd entry{fd, 0, 0};
    return poll(&entry, 1, 0) < 0 || (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

CSerialReceiver::CSerialReceiver(int fd, std::size_t capacity) : m_fd(fd), m_queue(capacity), m_scratch(kReadSize) {
    m_counting = ReadCounts(m_fd, m_baseline);
}

CSerialReceiver::~CSerialReceiver() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_wake >= 0) {
        close(m_wake);
    }
}

bool CSerialReceiver::Start() {
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        return false;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CSerialReceiver::Purge() {
    const std::lock_guard lock(m_reading);
    const bool flushed = tcflush(m_fd, TCIFLUSH) == 0;
    m_queue.Purge();
    return flushed;
}

void CSerialReceiver::Run() {
    for (;;) {
        std::array<pollfd, 2> fds = {pollfd{m_fd, POLLIN, 0}, pollfd{m_wake, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            return; // closing: the queue is going with the handle
        }
        // A hang-up may come with the last bytes: they are read before the line ends.
        if (!ReadAvailable() || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            break;
        }
    }
    m_queue.End();
}

bool CSerialReceiver::ReadAvailable() {
    const std::lock_guard lock(m_reading);
    for (;;) {
        const ssize_t got = read(m_fd, m_scratch.data(), m_scratch.size());
        if (got > 0) {
            m_queue.Push(std::span(m_scratch).first(static_cast<std::size_t>(got)));
            MarkLineErrors();
            if (static_cast<std::size_t>(got) < m_scratch.size()) {
                return true;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        MarkLineErrors();
        // An empty read is the end only on a hung-up line: a zero minimum (VMIN) also returns one.
        return got == 0 && !HungUp(m_fd);
    }
}

// Errors the driver counted while these bytes came belong after them.
void CSerialReceiver::MarkLineErrors() {
    LineErrorCounts now{};
    if (!m_counting || !ReadCounts(m_fd, now)) {
        return;
    }
    m_queue.MarkErrors(LineErrorFlags(m_baseline, now));
    m_baseline = now;
}

} // namespace platform
