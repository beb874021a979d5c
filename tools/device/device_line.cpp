#include "tools/device/device_line.h"

#include "bus/hd44780.h"
#include "bus/hd44780_timing.h"
#include "platform/posix/device_holders.h"
#include "platform/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

constexpr std::size_t kRefillBelow = 256;
constexpr std::size_t kChunk = 64;
constexpr auto kLead = std::chrono::milliseconds(5); // written ahead of the line, at most
constexpr auto kLastFramesGrace = std::chrono::milliseconds(500);
// With bytes due, poll waits for room on the line (POLLOUT) rather than asking again at once: a
// line nobody reads would otherwise keep the device spinning.
constexpr int kWaitForRoomMs = 1000;

bool MakeRaw(int fd) {
    termios state{};
    if (tcgetattr(fd, &state) != 0) {
        return false;
    }
    cfmakeraw(&state);
    state.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    state.c_cflag |= static_cast<tcflag_t>(CS8 | CREAD | CLOCAL);
    return cfsetispeed(&state, B115200) == 0 && cfsetospeed(&state, B115200) == 0 &&
           tcsetattr(fd, TCSANOW, &state) == 0;
}

// Creates each missing folder of the path, private to the user.
bool MakeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

std::string LinkTarget(const std::string& link) {
    std::array<char, 4096> target{};
    const ssize_t size = readlink(link.c_str(), target.data(), target.size() - 1);
    return size < 0 ? std::string{} : std::string(target.data(), static_cast<std::size_t>(size));
}

// What a device notes beside the link it makes: who made it, and where it pointed.
struct DeviceNote {
    pid_t pid = 0;
    std::string target;
};

std::optional<DeviceNote> ReadNote(const std::string& path) {
    std::ifstream file(path);
    DeviceNote note;
    long pid = 0;
    if (!(file >> pid >> note.target) || pid <= 0) {
        return std::nullopt;
    }
    note.pid = static_cast<pid_t>(pid);
    return note;
}

bool WriteNote(const std::string& path, const std::string& target) {
    const std::string fresh = path + ".new";
    {
        std::ofstream file(fresh, std::ios::trunc);
        file << getpid() << ' ' << target << '\n';
        if (!file.flush()) {
            return false;
        }
    }
    return rename(fresh.c_str(), path.c_str()) == 0;
}

// The device that made a link lives while it holds the master side of the terminal it linked.
bool DeviceLives(const DeviceNote& note) {
    struct stat info {};
    if (stat(note.target.c_str(), &info) != 0) {
        return false;
    }
    const std::optional<unsigned> index = platform::PseudoTerminalIndex(info);
    return index && platform::HoldsPseudoTerminalMaster(note.pid, *index);
}
} // namespace

CPseudoTerminal::CPseudoTerminal() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        return;
    }
    std::array<char, 256> name{};
    if (ptsname_r(m_master, name.data(), name.size()) != 0) {
        return;
    }
    m_path = name.data();
    m_terminal = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_terminal >= 0 && (!MakeRaw(m_terminal) || fcntl(m_master, F_SETFL, O_NONBLOCK) != 0)) {
        close(m_terminal);
        m_terminal = -1;
    }
}

// Closing the master side hangs the line up, and the terminal throws away what its reader has
// not taken yet: the reader gets a moment to take the last frames first.
CPseudoTerminal::~CPseudoTerminal() {
    if (m_terminal >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + kLastFramesGrace;
        int waiting = 0;
        while (ioctl(m_terminal, FIONREAD, &waiting) == 0 && waiting > 0 &&
               std::chrono::steady_clock::now() < deadline) {
            usleep(1000);
        }
        close(m_terminal);
    }
    if (m_master >= 0) {
        close(m_master);
    }
}

bool CPortLink::Create(unsigned comNumber, const std::string& target, std::string& error) {
    const std::string directory = platform::PortLinkDirectory();
    if (directory.empty() || !MakeDirectories(directory)) {
        error = "cannot create the port-link directory " + directory;
        return false;
    }
    const std::string name = "com" + std::to_string(comNumber);
    const std::string link = directory + "/" + name;
    const std::string note = directory + "/." + name + ".device";
    if (!MayReplace(link, note, error)) {
        return false;
    }
    // The note is there before the link, and the link replaces the old one in one step.
    const std::string fresh = link + ".new." + std::to_string(getpid());
    if (!WriteNote(note, target) || symlink(target.c_str(), fresh.c_str()) != 0 ||
        rename(fresh.c_str(), link.c_str()) != 0) {
        unlink(fresh.c_str());
        error = "cannot link " + link + " (" + std::strerror(errno) + ")";
        return false;
    }
    m_link = link;
    m_note = note;
    m_target = target;
    return true;
}

bool CPortLink::MayReplace(const std::string& link, const std::string& note, std::string& error) const {
    struct stat info {};
    if (lstat(link.c_str(), &info) != 0) {
        const int failure = errno;
        error = "cannot look at " + link + " (" + std::strerror(failure) + ")";
        return failure == ENOENT;
    }
    const std::string target = LinkTarget(link);
    if (!S_ISLNK(info.st_mode)) {
        error = link + " exists and is not a link; it is left alone";
        return false;
    }
    const std::optional<DeviceNote> made = ReadNote(note);
    if (made && made->target == target) {
        if (!DeviceLives(*made)) {
            return true;
        }
        error = link + " belongs to another tessary-device (process " + std::to_string(made->pid) +
                ") that is still running; end it or choose another COM name";
        return false;
    }
    if (target.starts_with("/dev/pts/") && stat(link.c_str(), &info) != 0) {
        return true; // a pseudo-terminal that has gone
    }
    error = link + " points to " + target +
            ", a link this device did not make; it is left alone (remove it, or choose another COM name)";
    return false;
}

CPortLink::~CPortLink() {
    if (!m_link.empty() && LinkTarget(m_link) == m_target) {
        unlink(m_link.c_str());
    }
    const std::optional<DeviceNote> made = m_note.empty() ? std::nullopt : ReadNote(m_note);
    if (made && made->pid == getpid()) {
        unlink(m_note.c_str());
    }
}

CSignalWatch::CSignalWatch() {
    sigset_t set{};
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) == 0) {
        m_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    signal(SIGPIPE, SIG_IGN);
}

CSignalWatch::~CSignalWatch() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

int CDevicePlayer::Run() {
    for (;;) {
        const Clock::time_point now = Clock::now();
        Refill(now);
        const bool wantOut = m_sent < m_out.size() && (m_fast || m_lineFree <= now + kLead);
        std::array<pollfd, 2> fds = {pollfd{m_master, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0},
                                     pollfd{m_signals, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), wantOut ? kWaitForRoomMs : PollTimeoutMs(now)) < 0 && errno != EINTR) {
            return EXIT_FAILURE;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return EXIT_SUCCESS;
        }
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0 || ((fds[0].revents & POLLIN) != 0 && !TakeInput())) {
            return EXIT_FAILURE;
        }
        if ((fds[0].revents & POLLOUT) != 0 && !Send(Clock::now())) {
            return EXIT_FAILURE;
        }
    }
}

// Every start byte is answered and starts the scenario over; other bytes mean nothing to the device.
bool CDevicePlayer::TakeInput() {
    std::array<std::uint8_t, 256> input{};
    const ssize_t got = read(m_master, input.data(), input.size());
    if (got < 0) {
        return errno == EAGAIN || errno == EINTR || errno == EIO; // EIO: no terminal end open for a moment
    }
    std::for_each(input.begin(), input.begin() + got, [this](std::uint8_t byte) { TakeByte(byte); });
    return true;
}

// The request is 0xF6 "TL" version rate; the grant repeats it with the version and rate the device
// speaks. After the grant the timed start (0xF7 three times) begins the timed stream.
void CDevicePlayer::TakeByte(std::uint8_t byte) {
    static constexpr std::array<std::uint8_t, 3> kRequestHead = {kTimedRequestByte, 0x54, 0x4C};
    static constexpr std::size_t kRequestSize = 5;
    static constexpr unsigned kTimedStarts = 3;
    if (byte == kStartByte) {
        EndTimed();
        SwitchRate(false);
        Start();
        return;
    }
    if (m_timed) {
        return; // as the firmware: on the timed link only 0xF5 is heard
    }
    if (m_granted && byte == kTimedStartByte) {
        if (++m_timedStarts == kTimedStarts) {
            StartTimed();
        }
        return;
    }
    m_timedStarts = 0;
    if (byte == kTimedRequestByte) {
        m_request.clear();
    }
    if (m_request.size() < kRequestHead.size() && byte != kRequestHead.at(m_request.size())) {
        m_request.clear();
        return;
    }
    m_request.push_back(byte);
    if (m_request.size() == kRequestSize) {
        const std::uint8_t rate = m_request[4] == 1 ? 1 : 0;
        const std::array<std::uint8_t, kRequestSize> grant = {kTimedRequestByte, 0x54, 0x4C, 0x01, rate};
        m_playing = false;
        m_out.assign(grant.begin(), grant.end());
        m_sent = 0;
        m_request.clear();
        m_granted = true;
        m_timedStarts = 0;
        // On a pseudo-terminal the rate is nominal: the switch need not wait for the grant to leave.
        SwitchRate(rate == 1);
    }
}

void CDevicePlayer::SwitchRate(bool fast) {
    termios state{};
    if (tcgetattr(m_master, &state) == 0) {
        const speed_t speed = fast ? B1000000 : B115200;
        cfsetispeed(&state, speed);
        cfsetospeed(&state, speed);
        tcsetattr(m_master, TCSANOW, &state);
    }
}

void CDevicePlayer::StartTimed() {
    Start();
    m_out.clear();
    m_timed = true;
    m_granted = false;
    m_timedStarts = 0;
    m_transfers = 0;
    m_readyUs = 0;
    m_timedEncoder = CTimedLinkEncoder{};
    static constexpr TimedLinkIdentity kIdentity{1, 0, 0, 0, 0, 1};
    m_timedEncoder.Identity(kIdentity, 0, m_out);
    m_timedEncoder.Flush(m_out);
}

// A transfer's time is when the bus carried it: when it is encoded, or the time a recording gives.
void CDevicePlayer::EncodeTimed(const DeviceStep& step, Clock::time_point now) {
    if (step.kind != DeviceStep::Kind::Transfer && step.kind != DeviceStep::Kind::Cycle) {
        return; // a recording's raw bytes are frames of the default protocol: they have no place here
    }
    const bool fourBit = step.kind == DeviceStep::Kind::Transfer && !m_encoder.IsEightBitInterface();
    std::vector<std::uint8_t> unused;
    EncodeStep(step, m_encoder, unused); // follows the interface width
    auto sentUs =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - m_started).count());
    if (m_scenario.WaitsForTheController()) {
        sentUs = std::max(sentUs, m_readyUs);
        const std::uint64_t busyNs = hd44780::ExecutionTimeNs(hd44780::Decode(step.transfer), 270'000);
        m_readyUs = sentUs + (busyNs + 999) / 1000;
    }
    const auto timeUs = static_cast<std::uint32_t>(sentUs);
    if (++m_transfers == m_loseTransfer) {
        const std::uint8_t width = m_encoder.IsEightBitInterface() ? 1 : 0;
        m_timedEncoder.Loss(TimedLinkLoss{1, timeUs, timeUs, width}, m_out);
        return;
    }
    m_timedEncoder.Transfer(step.transfer, fourBit, timeUs, m_out);
}

// As the firmware: the frame on its way leaves whole (at the timed rate: on a pseudo-terminal the
// rate is nominal), the frames after it are dropped.
void CDevicePlayer::EndTimed() {
    if (!m_timed || m_sent == 0 || m_out[m_sent - 1] == 0) {
        m_kept = 0;
        return;
    }
    const auto end = std::find(m_out.begin() + static_cast<std::ptrdiff_t>(m_sent), m_out.end(), 0);
    m_kept = static_cast<std::size_t>(end - m_out.begin()) + (end == m_out.end() ? 0 : 1);
}

void CDevicePlayer::Start() {
    m_timed = false;
    m_granted = false;
    m_out.resize(m_kept); // the rest of a timed frame on its way, then the answer
    m_out.push_back(kAcknowledgeByte);
    m_sent = std::min(m_sent, m_kept);
    m_kept = 0;
    m_encoder.Restart();
    m_scenario.Restart();
    m_playing = true;
    m_pauseEnd = {};
    m_started = Clock::now();
}

void CDevicePlayer::Refill(Clock::time_point now) {
    if (m_sent == m_out.size()) {
        m_out.clear();
        m_sent = 0;
    }
    while (m_playing && m_out.size() - m_sent < kRefillBelow && m_pauseEnd <= now) {
        const std::optional<DeviceStep> step = m_scenario.Next();
        if (!step) {
            m_playing = false;
        } else if (step->kind == DeviceStep::Kind::At) {
            if (!m_fast) {
                m_pauseEnd = m_started + std::chrono::duration_cast<Clock::duration>(step->at);
            }
        } else if (step->kind == DeviceStep::Kind::Pause) {
            // A pause on the bus begins once the line has carried what came before it.
            const auto lineDone =
                m_fast ? now
                       : std::max(now, m_lineFree) +
                             std::chrono::microseconds(static_cast<long long>(
                                 static_cast<double>(m_out.size() - m_sent) * 1e6 / LineBytesPerSecond()));
            m_pauseEnd = lineDone + std::chrono::milliseconds(step->pauseMs);
        } else if (m_timed) {
            EncodeTimed(*step, now);
        } else {
            EncodeStep(*step, m_encoder, m_out);
        }
    }
    if (m_timed) {
        m_timedEncoder.Flush(m_out); // what the bus carried goes out now, not when a frame is full
    }
}

bool CDevicePlayer::Send(Clock::time_point now) {
    const std::size_t size = std::min(kChunk, m_out.size() - m_sent);
    const ssize_t put = write(m_master, m_out.data() + m_sent, size);
    if (put < 0) {
        return errno == EAGAIN || errno == EINTR || errno == EIO;
    }
    m_sent += static_cast<std::size_t>(put);
    const auto lineTime =
        std::chrono::microseconds(static_cast<long long>(static_cast<double>(put) * 1e6 / LineBytesPerSecond()));
    m_lineFree = std::max(m_lineFree, now) + lineTime;
    return true;
}

int CDevicePlayer::PollTimeoutMs(Clock::time_point now) const {
    Clock::time_point wake = now + std::chrono::seconds(1);
    if (m_sent < m_out.size()) {
        wake = std::min(wake, m_lineFree - kLead);
    }
    if (m_playing && m_pauseEnd > now) {
        wake = std::min(wake, m_pauseEnd);
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
}
