// The serial device on a POSIX terminal. Reads are served from the receive queue that the
// receiver fills; the descriptor stays non-blocking and writes wait with poll, so that every read
// and write keeps to its time-outs and a vanished device never blocks.

#include "platform/serial_device.h"

#include "platform/posix/device_holders.h"
#include "platform/posix/port_lock.h"
#include "platform/posix/serial_receiver.h"
#include "platform/timed_read.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

static_assert(sizeof(termios) <= sizeof(Dcb::terminalState), "the block must hold the whole terminal state");
static_assert(alignof(termios) <= alignof(Dcb), "the block must hold the terminal state aligned");

namespace {

using Clock = std::chrono::steady_clock;
// A wait with no deadline runs until the device answers or goes.
using Deadline = Clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();
using Milliseconds = std::chrono::milliseconds;

struct RateEntry {
    std::uint32_t rate;
    speed_t code;
};

constexpr std::array kRates = {
    RateEntry{0, B0},
    RateEntry{50, B50},
    RateEntry{75, B75},
    RateEntry{110, B110},
    RateEntry{134, B134},
    RateEntry{150, B150},
    RateEntry{200, B200},
    RateEntry{300, B300},
    RateEntry{600, B600},
    RateEntry{1200, B1200},
    RateEntry{1800, B1800},
    RateEntry{2400, B2400},
    RateEntry{4800, B4800},
    RateEntry{9600, B9600},
    RateEntry{19200, B19200},
    RateEntry{38400, B38400},
    RateEntry{57600, B57600},
    RateEntry{115200, B115200},
    RateEntry{230400, B230400},
    RateEntry{460800, B460800},
    RateEntry{500000, B500000},
    RateEntry{576000, B576000},
    RateEntry{921600, B921600},
    RateEntry{1000000, B1000000},
    RateEntry{1152000, B1152000},
    RateEntry{1500000, B1500000},
    RateEntry{2000000, B2000000},
    RateEntry{2500000, B2500000},
    RateEntry{3000000, B3000000},
    RateEntry{3500000, B3500000},
    RateEntry{4000000, B4000000},
};

std::optional<speed_t> SpeedCode(std::uint32_t rate) {
    const auto* found =
        std::find_if(kRates.begin(), kRates.end(), [rate](const RateEntry& e) { return e.rate == rate; });
    return found == kRates.end() ? std::nullopt : std::optional<speed_t>(found->code);
}

std::uint32_t RateOf(speed_t code) {
    const auto* found =
        std::find_if(kRates.begin(), kRates.end(), [code](const RateEntry& e) { return e.code == code; });
    return found == kRates.end() ? 0 : found->rate;
}

termios TerminalOf(const Dcb& dcb) {
    termios state{};
    std::memcpy(&state, dcb.terminalState.data(), sizeof state);
    return state;
}

std::uint8_t ParityOf(const termios& state) {
    if ((state.c_cflag & PARENB) == 0) {
        return Dcb::kNoParity;
    }
    if ((state.c_cflag & CMSPAR) != 0) {
        return (state.c_cflag & PARODD) != 0 ? Dcb::kMarkParity : Dcb::kSpaceParity;
    }
    return (state.c_cflag & PARODD) != 0 ? Dcb::kOddParity : Dcb::kEvenParity;
}

std::uint8_t ByteSizeOf(const termios& state) {
    switch (state.c_cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// Software flow control is never carried over from a terminal's settings: terminals have it on by
// default, and on a binary line it would swallow every 0x11 and 0x13 of the stream. It is on only
// where a block asks for it.
std::uint32_t FlagsOf(const termios& state) {
    std::uint32_t flags = Dcb::fBinary | 0x0010U; // DTR on while open
    if ((state.c_iflag & INPCK) != 0) {
        flags |= Dcb::fParity;
    }
    flags |= (state.c_cflag & CRTSCTS) != 0 ? (Dcb::fOutxCtsFlow | 0x2000U) : 0x1000U;
    return flags;
}

// The block that describes a terminal state; the layer's own abort-on-error flag is clear.
Dcb BlockOf(const termios& state) {
    Dcb dcb;
    dcb.BaudRate = RateOf(cfgetospeed(&state));
    dcb.Flags = FlagsOf(state);
    dcb.ByteSize = ByteSizeOf(state);
    dcb.Parity = ParityOf(state);
    dcb.StopBits = (state.c_cflag & CSTOPB) != 0 ? Dcb::kTwoStopBits : Dcb::kOneStopBit;
    dcb.XonChar = state.c_cc[VSTART];
    dcb.XoffChar = state.c_cc[VSTOP];
    dcb.EofChar = state.c_cc[VEOF];
    std::memcpy(dcb.terminalState.data(), &state, sizeof state);
    return dcb;
}

bool ApplyFrame(const Dcb& dcb, termios& state) {
    constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > Dcb::kSpaceParity ||
        (dcb.StopBits != Dcb::kOneStopBit && dcb.StopBits != Dcb::kTwoStopBits)) {
        return false;
    }
    state.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    state.c_cflag |= kSizes.at(dcb.ByteSize - 5U) | static_cast<tcflag_t>(CREAD | CLOCAL);
    if (dcb.Parity != Dcb::kNoParity) {
        state.c_cflag |= PARENB;
    }
    if (dcb.Parity == Dcb::kOddParity || dcb.Parity == Dcb::kMarkParity) {
        state.c_cflag |= PARODD;
    }
    if (dcb.Parity >= Dcb::kMarkParity) {
        state.c_cflag |= CMSPAR;
    }
    if (dcb.StopBits == Dcb::kTwoStopBits) {
        state.c_cflag |= CSTOPB;
    }
    if ((dcb.Flags & Dcb::fOutxCtsFlow) != 0 || (dcb.Flags & Dcb::fRtsControlMask) == 0x2000U) {
        state.c_cflag |= CRTSCTS;
    }
    return true;
}

// Raw: every byte arrives as sent. Never IGNPAR: a byte with a framing or parity error still
// arrives (as zero), because the stream has no marker and a dropped byte would shift every frame.
void ApplyRaw(const Dcb& dcb, termios& state) {
    state.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                                            IUCLC | IXON | IXANY | IXOFF | IMAXBEL);
    if ((dcb.Flags & Dcb::fParity) != 0) {
        state.c_iflag |= INPCK;
    }
    if ((dcb.Flags & Dcb::fOutX) != 0) {
        state.c_iflag |= IXON;
    }
    if ((dcb.Flags & Dcb::fInX) != 0) {
        state.c_iflag |= IXOFF;
    }
    state.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    state.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    state.c_cc[VMIN] = 1;
    state.c_cc[VTIME] = 0;
    state.c_cc[VSTART] = dcb.XonChar;
    state.c_cc[VSTOP] = dcb.XoffChar;
    state.c_cc[VEOF] = dcb.EofChar;
}

// A block that says what its own terminal state says is written back byte for byte; a changed
// block sets up a binary line with the fields it asks for.
std::optional<termios> TerminalFor(const Dcb& dcb) {
    termios state = TerminalOf(dcb);
    Dcb asRead = dcb;
    asRead.Flags &= ~Dcb::fAbortOnError;
    if (asRead == BlockOf(state)) {
        return state;
    }
    const std::optional<speed_t> speed = SpeedCode(dcb.BaudRate);
    if (!speed || !ApplyFrame(dcb, state) || cfsetispeed(&state, *speed) != 0 || cfsetospeed(&state, *speed) != 0) {
        return std::nullopt;
    }
    ApplyRaw(dcb, state);
    return state;
}

bool SameSettings(const termios& asked, const termios& got) {
    return asked.c_iflag == got.c_iflag && asked.c_oflag == got.c_oflag && asked.c_cflag == got.c_cflag &&
           asked.c_lflag == got.c_lflag && cfgetispeed(&asked) == cfgetispeed(&got) &&
           cfgetospeed(&asked) == cfgetospeed(&got) && std::memcmp(asked.c_cc, got.c_cc, sizeof asked.c_cc) == 0;
}

enum class Wait { Ready, TimedOut, Failed };

// Waits for the descriptor to be ready; no deadline waits as long as it takes.
Wait WaitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline != kNoDeadline) {
            const auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                return Wait::TimedOut;
            }
            timeoutMs = static_cast<int>(std::min<long long>(left, 1'000'000));
        }
        pollfd entry{fd, events, 0};
        const int result = poll(&entry, 1, timeoutMs);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0 || (entry.revents & (POLLERR | POLLNVAL)) != 0) {
            return Wait::Failed;
        }
        if (result == 0) {
            continue; // the deadline is checked above
        }
        return (entry.revents & events) != 0 ? Wait::Ready : Wait::Failed; // hang-up without data
    }
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// The group a device belongs to, by name; empty when it cannot be found.
std::string GroupOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(4096);
    return getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
               ? std::string(found->gr_name)
               : std::string();
}

// Serial adapters belong to the group dialout; a device of another group is named with its own.
std::string PermissionText(const std::string& path) {
    const std::string group = GroupOf(path);
    const std::string other = group.empty() || group == "dialout" ? "" : "the device's group is " + group + "; ";
    return "permission denied (" + other +
           "serial devices belong to the group dialout: add yourself once with sudo usermod -aG dialout "
           "\"$USER\" and log in again)";
}

// Another open holds the device: who, where the look at other processes finds them.
std::string HolderText(const std::string& path) {
    struct stat device {};
    if (stat(path.c_str(), &device) == 0) {
        if (const std::optional<pid_t> holder = OtherHolder(device)) {
            return "held by another program: " + ProcessText(*holder);
        }
    }
    return "held by another open of it (in this program, or in a program we may not look at)";
}

std::string MissingText(const std::string& path) {
    std::array<char, PATH_MAX> target{};
    const ssize_t size = readlink(path.c_str(), target.data(), target.size() - 1);
    if (size > 0) {
        return "no such device (the link points at " + std::string(target.data(), static_cast<std::size_t>(size)) +
               ", which is not there)";
    }
    return "no such device";
}

// Why open(2) refused the device, as the user can act on it.
std::string OpenErrorText(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        return MissingText(path);
    case ENXIO:
    case ENODEV:
        return "no such device (" + ErrorText(error) + ")";
    case EACCES:
    case EPERM:
        return PermissionText(path);
    case EBUSY:
        return HolderText(path);
    case EIO:
        return "no device answers there (" + ErrorText(error) + ")";
    default:
        return ErrorText(error);
    }
}

} // namespace

// The open terminal: exclusivity, the receiver filling the queue, and the Windows-shaped state
// that the terminal itself does not keep.
struct SerialHandle::State {
    explicit State(int descriptor) : fd(descriptor) {}
    ~State() { Close(); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // On failure, why, in words for the user.
    bool Take(const std::string& path, const SerialOpenOptions& options, std::string& failure);
    bool Close();
    std::uint32_t OutputQueued();
    bool ErrorLatched() const { return receiver && ReadErrorLatched(receiver->Queue(), abortOnError); }

    int fd;
    CommTimeouts timeouts{};
    bool abortOnError = false;
    bool exclusive = false;     // we set TIOCEXCL, so we clear it
    bool outputPending = false; // written bytes may still wait in the driver
    std::unique_ptr<CPortLock> lock;
    std::unique_ptr<CSerialReceiver> receiver;
};

// Exclusive like share mode 0: serial lock files keep out programs that honour them, the look at
// other processes finds those that hold the device without a lock, TIOCEXCL keeps out later opens
// by programs that take no locks. Then the receive queue starts filling.
bool SerialHandle::State::Take(const std::string& path, const SerialOpenOptions& options, std::string& failure) {
    std::array<char, PATH_MAX> real{};
    struct stat device {};
    if (realpath(path.c_str(), real.data()) == nullptr || fstat(fd, &device) != 0) {
        failure = ErrorText(errno);
        return false;
    }
    lock = std::make_unique<CPortLock>();
    if (!lock->Acquire(real.data(), options.lockDirectory)) {
        const pid_t owner = lock->RefusingOwner();
        failure = "held by another program" + (owner > 0 ? ": " + ProcessText(owner) : std::string()) + " (lock file " +
                  lock->RefusingLock() + ")";
        return false;
    }
    if (const std::optional<pid_t> holder = OtherHolder(device)) {
        failure = "held by another program: " + ProcessText(*holder);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        failure = ErrorText(errno);
        return false;
    }
    exclusive = true;
    receiver = std::make_unique<CSerialReceiver>(fd, options.receiveCapacity);
    if (!receiver->Start()) {
        failure = "cannot start reading it";
        return false;
    }
    return true;
}

// The reader stops before the descriptor goes; the lock files go after it.
bool SerialHandle::State::Close() {
    if (fd < 0) {
        return false;
    }
    receiver.reset();
    // Some pseudo-terminals refuse the next open while the exclusive flag stays behind.
    if (std::exchange(exclusive, false)) {
        ioctl(fd, TIOCNXCL);
    }
    const bool closed = close(std::exchange(fd, -1)) == 0;
    lock.reset();
    return closed;
}

// Asks the driver only while something written may still wait there, so that the program's
// steady polling of the receive queue makes no system call.
std::uint32_t SerialHandle::State::OutputQueued() {
    int queued = 0;
    if (!outputPending || ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) {
        outputPending = false;
        return 0;
    }
    return static_cast<std::uint32_t>(queued);
}

SerialHandle::SerialHandle() = default;
SerialHandle::SerialHandle(std::unique_ptr<State> state) : m_state(std::move(state)) {}
SerialHandle::~SerialHandle() = default;
SerialHandle::SerialHandle(SerialHandle&& other) noexcept = default;
SerialHandle& SerialHandle::operator=(SerialHandle&& other) noexcept = default;

std::string LastSystemErrorText() {
    return errno != 0 ? ErrorText(errno) : std::string();
}

SerialHandle SerialHandle::OpenDevice(std::u16string_view name, const SerialOpenOptions& options) {
    SerialOpenOutcome ignored;
    return OpenDevice(name, options, ignored);
}

SerialHandle SerialHandle::OpenDevice(std::u16string_view name, const SerialOpenOptions& options,
                                      SerialOpenOutcome& outcome) {
    const std::string path = ResolvePortName(name);
    outcome = {path, {}};
    if (path.empty()) {
        std::string given;
        for (const char16_t unit : name) {
            given += unit < 0x80 && unit >= 0x20 ? static_cast<char>(unit) : '?';
        }
        outcome = {given, "not a name a device can have"};
        return {};
    }
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        outcome.failure = OpenErrorText(errno, path);
        return {};
    }
    auto state = std::make_unique<State>(fd);
    // Another open of this device, in this process or any other, holds the lock: refused without
    // touching the exclusivity that the holder set.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        outcome.failure = HolderText(path);
        return {};
    }
    // Anything but a terminal is left for the set-up to refuse.
    if (isatty(fd) != 0 && !state->Take(path, options, outcome.failure)) {
        return {};
    }
    return SerialHandle(std::move(state));
}

bool SerialHandle::SetupComm(std::uint32_t /*inQueue*/, std::uint32_t /*outQueue*/) const {
    return IsValid() && isatty(m_state->fd) != 0;
}

bool SerialHandle::GetCommState(Dcb& dcb) const {
    termios state{};
    if (!IsValid() || tcgetattr(m_state->fd, &state) != 0) {
        return false;
    }
    dcb = BlockOf(state);
    if (m_state->abortOnError) {
        dcb.Flags |= Dcb::fAbortOnError;
    }
    return true;
}

// A block the device does not take as a whole leaves the device as it was.
bool SerialHandle::SetCommState(const Dcb& dcb) {
    const std::optional<termios> wanted = TerminalFor(dcb);
    termios before{};
    if (!IsValid() || !wanted || tcgetattr(m_state->fd, &before) != 0) {
        return false;
    }
    const int fd = m_state->fd;
    termios got{};
    if (tcsetattr(fd, TCSANOW, &*wanted) != 0 || tcgetattr(fd, &got) != 0 || !SameSettings(*wanted, got)) {
        tcsetattr(fd, TCSANOW, &before);
        return false;
    }
    const bool abortOnError = (dcb.Flags & Dcb::fAbortOnError) != 0;
    if (abortOnError && !m_state->abortOnError && m_state->receiver) {
        m_state->receiver->Queue().Query(true); // errors from before do not stop reads
    }
    m_state->abortOnError = abortOnError;
    return true;
}

bool SerialHandle::SetCommTimeouts(const CommTimeouts& timeouts) {
    if (!IsValid() || !ReadTimeoutsValid(timeouts) || isatty(m_state->fd) == 0) {
        return false;
    }
    m_state->timeouts = timeouts;
    return true;
}

bool SerialHandle::ClearCommError(std::uint32_t* errors, ComStat* status) {
    if (!IsValid() || !m_state->receiver) {
        return false;
    }
    const CReceiveQueue::Status queue = m_state->receiver->Queue().Query(true);
    if (queue.drained) {
        return false;
    }
    if (errors != nullptr) {
        *errors = queue.errors;
    }
    if (status != nullptr) {
        status->cbInQue = static_cast<std::uint32_t>(std::min<std::size_t>(queue.queued, kMaxDword));
        status->cbOutQue = m_state->OutputQueued();
    }
    return true;
}

bool SerialHandle::ReadFile(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) {
    bytesRead = 0;
    return IsValid() && m_state->receiver &&
           ReadWithTimeouts(m_state->receiver->Queue(), m_state->timeouts, m_state->abortOnError, buffer, bytesRead);
}

bool SerialHandle::WriteFile(std::span<const std::uint8_t> bytes, std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (!IsValid() || m_state->ErrorLatched()) {
        return false;
    }
    m_state->outputPending = true;
    const int fd = m_state->fd;
    const CommTimeouts& timeouts = m_state->timeouts;
    const std::span<const std::uint8_t> wanted = bytes.first(std::min<std::size_t>(bytes.size(), kMaxDword));
    const std::uint64_t totalMs =
        std::uint64_t{timeouts.WriteTotalTimeoutMultiplier} * wanted.size() + timeouts.WriteTotalTimeoutConstant;
    const Deadline deadline = totalMs != 0 ? Clock::now() + Milliseconds(totalMs) : kNoDeadline;
    std::size_t done = 0;
    while (done < wanted.size()) {
        const ssize_t put = write(fd, wanted.data() + done, wanted.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        const Wait wait = (put < 0 && errno == EAGAIN) ? WaitFor(fd, POLLOUT, deadline) : Wait::Failed;
        if (wait != Wait::Ready) {
            bytesWritten = static_cast<std::uint32_t>(done);
            return wait == Wait::TimedOut; // a time-out ends the write short, but not as a failure
        }
    }
    bytesWritten = static_cast<std::uint32_t>(done);
    return true;
}

bool SerialHandle::PurgeComm(std::uint32_t flags) {
    if (!IsValid() || !m_state->receiver) {
        return false;
    }
    bool done = true;
    if ((flags & kPurgeRxClear) != 0) {
        done = m_state->receiver->Purge() && done;
    }
    if ((flags & kPurgeTxClear) != 0) {
        done = tcflush(m_state->fd, TCOFLUSH) == 0 && done;
    }
    return done; // nothing is ever pending in this layer, so the abort flags have nothing to end
}

bool SerialHandle::DrainOutput() {
    if (!IsValid()) {
        return false;
    }
    int drained = -1;
    do {
        drained = tcdrain(m_state->fd);
    } while (drained != 0 && errno == EINTR);
    return drained == 0;
}

bool SerialHandle::CloseHandle() {
    if (!IsValid()) {
        return false;
    }
    const bool closed = m_state->Close();
    m_state.reset();
    return closed;
}

} // namespace platform
