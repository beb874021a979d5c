#pragma once
// The serial device, in the shape of the Windows communications calls the capture link is written
// against: open by name, queue sizes, device-control block, time-outs, error state, read, write,
// purge, close. One handle owns one open device and closes it when it goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFU;

// The device-control block. The named fields are the Windows view of the line; the terminal state
// rides along whole, so that a block written back as it was read restores the device exactly.
struct Dcb {
    // Bits of the flag word, laid out as the Windows block lays them out.
    static constexpr std::uint32_t fBinary = 0x0001;
    static constexpr std::uint32_t fParity = 0x0002;
    static constexpr std::uint32_t fOutxCtsFlow = 0x0004;
    static constexpr std::uint32_t fOutxDsrFlow = 0x0008;
    static constexpr std::uint32_t fDtrControlMask = 0x0030; // 0x0010: DTR on while open
    static constexpr std::uint32_t fDsrSensitivity = 0x0040;
    static constexpr std::uint32_t fTXContinueOnXoff = 0x0080;
    static constexpr std::uint32_t fOutX = 0x0100;
    static constexpr std::uint32_t fInX = 0x0200;
    static constexpr std::uint32_t fErrorChar = 0x0400;
    static constexpr std::uint32_t fNull = 0x0800;
    static constexpr std::uint32_t fRtsControlMask = 0x3000; // 0x1000: on, 0x2000: handshake
    static constexpr std::uint32_t fAbortOnError = 0x4000;

    static constexpr std::uint8_t kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4;
    static constexpr std::uint8_t kOneStopBit = 0, kTwoStopBits = 2;

    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    std::uint8_t XonChar = 0;
    std::uint8_t XoffChar = 0;
    std::uint8_t ErrorChar = 0;
    std::uint8_t EofChar = 0;
    std::uint8_t EvtChar = 0;
    // The complete terminal state as read, opaque here.
    alignas(8) std::array<std::byte, 64> terminalState{};

    bool operator==(const Dcb&) const = default;
};

struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

struct ComStat {
    std::uint32_t cbInQue = 0;  // received, not yet read
    std::uint32_t cbOutQue = 0; // written, not yet sent
};

// Error flags that ClearCommError reports.
inline constexpr std::uint32_t kCeRxOver = 0x0001;
inline constexpr std::uint32_t kCeOverrun = 0x0002;
inline constexpr std::uint32_t kCeRxParity = 0x0004;
inline constexpr std::uint32_t kCeFrame = 0x0008;
inline constexpr std::uint32_t kCeBreak = 0x0010;

// PurgeComm flags.
inline constexpr std::uint32_t kPurgeTxAbort = 0x0001;
inline constexpr std::uint32_t kPurgeRxAbort = 0x0002;
inline constexpr std::uint32_t kPurgeTxClear = 0x0004;
inline constexpr std::uint32_t kPurgeRxClear = 0x0008;

// Line-error counts as the driver keeps them; the handle compares them to latch errors.
struct LineErrorCounts {
    std::uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
    bool operator==(const LineErrorCounts&) const = default;
};

// The Windows error flags for what the counts grew by since the baseline.
std::uint32_t LineErrorFlags(const LineErrorCounts& baseline, const LineErrorCounts& now);

// The number N of a COM name ("Com2", "COM2", "\\.\Com10", any case; 1 to 256), or 0.
unsigned ComPortNumber(std::u16string_view name);

#if !defined(_WIN32) // Windows opens COM names itself

// Where COM-name links live for this user: $XDG_CONFIG_HOME/tessary/ports, else
// ~/.config/tessary/ports. Empty when neither can be found. Read from the environment at each call.
std::string PortLinkDirectory();

// The path a port name opens: a COM name through a link in a trusted port-link directory, else
// /dev/ttyS<N-1>; any other name as it stands. Empty for a name that cannot be a path.
std::string ResolvePortName(std::u16string_view name);
#endif

class CInProcessLine;

// How a device is opened. The program uses the defaults; tests and the replay device change them.
struct SerialOpenOptions {
    // Bytes the receive queue may hold: over an hour and a half at 115200 baud. Memory is taken
    // only as bytes wait.
    std::size_t receiveCapacity = std::size_t{64} << 20;
    // Where serial programs keep their lock files.
    std::string lockDirectory = "/var/lock";
    // A line inside this process that its name opens in place of a device. Honoured on Windows,
    // where the replay device has no pseudo-terminal to stand behind.
    std::shared_ptr<CInProcessLine> inProcessLine;
};

// What an open tried, in words for the user: the device path (the name as given where it names
// none) and, when the open failed, the system's reason ("no such device", "permission denied ...",
// "held by another program: process 1234 (minicom)").
struct SerialOpenOutcome {
    std::string path;
    std::string failure;
};

// The system's words for the error the calling thread's last failed call left (errno on POSIX,
// GetLastError on Windows); empty when there is none.
std::string LastSystemErrorText();

class SerialHandle {
public:
    SerialHandle();
    ~SerialHandle();
    SerialHandle(SerialHandle&& other) noexcept;
    SerialHandle& operator=(SerialHandle&& other) noexcept;
    SerialHandle(const SerialHandle&) = delete;
    SerialHandle& operator=(const SerialHandle&) = delete;

    // Opens the named device for reading and writing, exclusively, with no controlling terminal,
    // and from then until the close keeps reading it into the receive queue. An invalid handle
    // when it cannot be opened, or another open, a lock file or another process holds it.
    static SerialHandle OpenDevice(std::u16string_view name, const SerialOpenOptions& options = {});
    // The same, saying what was tried and why it failed.
    static SerialHandle OpenDevice(std::u16string_view name, const SerialOpenOptions& options,
                                   SerialOpenOutcome& outcome);

    bool IsValid() const { return m_state != nullptr; }

    // Queue sizes are a recommendation the terminal driver does not take; fails where the device
    // is no terminal.
    bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) const;
    bool GetCommState(Dcb& dcb) const;
    bool SetCommState(const Dcb& dcb);
    bool SetCommTimeouts(const CommTimeouts& timeouts);
    // Either pointer may be null. Clears the error latch. Works on the receive queue: fails only
    // once the device has gone and every byte it sent has been read.
    bool ClearCommError(std::uint32_t* errors, ComStat* status);
    bool ReadFile(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead);
    bool WriteFile(std::span<const std::uint8_t> bytes, std::uint32_t& bytesWritten);
    bool PurgeComm(std::uint32_t flags);
    // Waits until every byte written has left the device, so that a change of the line rate does
    // not reach bytes still on their way.
    bool DrainOutput();
    // Releases exclusivity and closes; the handle is invalid afterwards, whatever the result.
    bool CloseHandle();

private:
    // The open device and what the layer keeps about it; null when nothing is open.
    struct State;
    explicit SerialHandle(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace platform
