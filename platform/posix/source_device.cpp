// The in-process device of a running source on a POSIX pseudo-terminal.
#include "platform/source_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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

// The source is asked for more only while less than this waits unsent: about 20 ms of the line.
constexpr std::size_t kBacklog = 256;
constexpr std::size_t kChunk = 64;
constexpr int kIdleMs = 50;
constexpr auto kLead = std::chrono::milliseconds(5); // written ahead of the line, at most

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

using Clock = std::chrono::steady_clock;

} // namespace

struct CSourceDevice::Line {
    Line(IDeviceSource& lineSource, bool linePaced) : source(lineSource), paced(linePaced) {}
    ~Line() {
        if (thread.joinable()) {
            const char stop = 1;
            [[maybe_unused]] const ssize_t put = write(stopWrite.Get(), &stop, 1);
            thread.join();
        }
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool Open(std::string& path);
    void Run();
    bool TakeInput();
    void Refill(std::chrono::microseconds& wait);
    void Send();

    IDeviceSource& source;
    const bool paced;
    CDescriptor master;
    CDescriptor terminal;
    CDescriptor stopRead;
    CDescriptor stopWrite;
    std::vector<std::uint8_t> out;
    std::size_t sent = 0;
    bool started = false;
    Clock::time_point lineFree{}; // when the line has carried what was written so far
    std::atomic<bool> allWritten{true};
    std::thread thread;
};

bool CSourceDevice::Line::Open(std::string& path) {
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
        std::array<pollfd, 2> fds = {pollfd{master.Get(), static_cast<short>(POLLIN | (lineReady ? POLLOUT : 0)), 0},
                                     pollfd{stopRead.Get(), POLLIN, 0}};
        const auto timeoutMs = static_cast<int>(std::clamp<long long>((wait.count() + 999) / 1000, 0, kIdleMs));
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0 || (fds[0].revents & POLLNVAL) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0 && TakeInput()) {
            continue;
        }
        if ((fds[0].revents & POLLOUT) != 0) {
            Send();
        }
    }
}

bool CSourceDevice::Line::TakeInput() {
    std::array<std::uint8_t, 256> input{};
    const ssize_t got = read(master.Get(), input.data(), input.size());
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
    const ssize_t put = write(master.Get(), out.data() + sent, size);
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
    if (!line->Open(m_path)) {
        return false;
    }
    line->thread = std::thread([device = line.get()] { device->Run(); });
    m_line = std::move(line);
    return true;
}

bool CSourceDevice::Drained() const {
    if (!m_line || !m_line->allWritten) {
        return false;
    }
    int waiting = 0;
    return ioctl(m_line->terminal.Get(), FIONREAD, &waiting) == 0 && waiting == 0;
}

} // namespace platform
