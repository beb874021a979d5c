// The serial device on the Win32 communications calls. The driver fills its receive queue on its
// own while the window thread is busy elsewhere, so the layer needs no thread of its own; it asks
// for a queue large enough to hold a long pause of the line (see SetupComm).

#include "platform/serial_device.h"

#include "platform/in_process_line.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace platform {

static_assert(sizeof(DCB) <= sizeof(Dcb::terminalState), "the block must hold the whole Windows block");
static_assert(alignof(DCB) <= alignof(Dcb), "the block must hold the Windows block aligned");

namespace {

// The least receive queue the layer asks the driver for: at 11,520 bytes a second, about a minute
// and a half of the line, so that frames wait in the queue while a message box holds the window
// thread instead of being dropped by the driver.
constexpr std::uint32_t kLeastReceiveQueue = 1U << 20;

// The flag word sits right after BaudRate; the block declares it as bit fields.
constexpr std::size_t kFlagsOffset = offsetof(DCB, BaudRate) + sizeof(DWORD);

std::uint32_t FlagWordOf(const DCB& block) {
    std::uint32_t flags = 0;
    std::memcpy(&flags, reinterpret_cast<const std::byte*>(&block) + kFlagsOffset, sizeof flags);
    return flags;
}

void SetFlagWord(DCB& block, std::uint32_t flags) {
    std::memcpy(reinterpret_cast<std::byte*>(&block) + kFlagsOffset, &flags, sizeof flags);
}

Dcb BlockOf(const DCB& block) {
    Dcb dcb;
    dcb.BaudRate = block.BaudRate;
    dcb.Flags = FlagWordOf(block);
    dcb.XonLim = block.XonLim;
    dcb.XoffLim = block.XoffLim;
    dcb.ByteSize = block.ByteSize;
    dcb.Parity = block.Parity;
    dcb.StopBits = block.StopBits;
    dcb.XonChar = static_cast<std::uint8_t>(block.XonChar);
    dcb.XoffChar = static_cast<std::uint8_t>(block.XoffChar);
    dcb.ErrorChar = static_cast<std::uint8_t>(block.ErrorChar);
    dcb.EofChar = static_cast<std::uint8_t>(block.EofChar);
    dcb.EvtChar = static_cast<std::uint8_t>(block.EvtChar);
    std::memcpy(dcb.terminalState.data(), &block, sizeof block);
    return dcb;
}

// The Windows block a Dcb asks for: the block it was read as, with the named fields laid over it.
DCB WindowsBlockOf(const Dcb& dcb) {
    DCB block{};
    std::memcpy(&block, dcb.terminalState.data(), sizeof block);
    block.DCBlength = sizeof block;
    block.BaudRate = dcb.BaudRate;
    SetFlagWord(block, dcb.Flags);
    block.XonLim = dcb.XonLim;
    block.XoffLim = dcb.XoffLim;
    block.ByteSize = dcb.ByteSize;
    block.Parity = dcb.Parity;
    block.StopBits = dcb.StopBits;
    block.XonChar = static_cast<char>(dcb.XonChar);
    block.XoffChar = static_cast<char>(dcb.XoffChar);
    block.ErrorChar = static_cast<char>(dcb.ErrorChar);
    block.EofChar = static_cast<char>(dcb.EofChar);
    block.EvtChar = static_cast<char>(dcb.EvtChar);
    return block;
}

DWORD Clamped(std::size_t count) {
    return static_cast<DWORD>(std::min<std::size_t>(count, kMaxDword));
}

// The system's own words for an error code, without the line end it ends with.
std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD size =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = size > 0 && text != nullptr ? std::wstring(text, size) : std::wstring();
    ::LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) {
        words.pop_back();
    }
    return words.empty() ? "system error " + std::to_string(code) : win32::Utf8(words);
}

// Why CreateFileW refused a COM device, as the user can act on it.
std::string OpenErrorText(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "no such device (" + SystemText(code) + ")";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "held by another program, or access denied (" + SystemText(code) + ")";
    default:
        return SystemText(code);
    }
}

} // namespace

// A COM device's handle, or the program's end of a line inside the process.
struct SerialHandle::State {
    explicit State(HANDLE device) : handle(device) {}
    explicit State(std::unique_ptr<CInProcessPort> port) : handle(INVALID_HANDLE_VALUE), inProcess(std::move(port)) {}
    ~State() {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    HANDLE handle;
    std::unique_ptr<CInProcessPort> inProcess;
};

SerialHandle::SerialHandle() = default;
SerialHandle::SerialHandle(std::unique_ptr<State> state) : m_state(std::move(state)) {}
SerialHandle::~SerialHandle() = default;
SerialHandle::SerialHandle(SerialHandle&& other) noexcept = default;
SerialHandle& SerialHandle::operator=(SerialHandle&& other) noexcept = default;

// The name goes to the system as it stands: "Com2", "\\.\Com10" and device paths alike. The
// driver keeps the receive queue and the system the exclusivity, so the options' queue capacity
// and lock directory have no use here. An in-process line's name opens the line.
std::string LastSystemErrorText() {
    const DWORD code = ::GetLastError();
    return code != ERROR_SUCCESS ? SystemText(code) : std::string();
}

SerialHandle SerialHandle::OpenDevice(std::u16string_view name, const SerialOpenOptions& options) {
    SerialOpenOutcome ignored;
    return OpenDevice(name, options, ignored);
}

SerialHandle SerialHandle::OpenDevice(std::u16string_view name, const SerialOpenOptions& options,
                                      SerialOpenOutcome& outcome) {
    const std::wstring path(name.begin(), name.end());
    outcome = {win32::Utf8(path), {}};
    if (name.find(u'\0') != std::u16string_view::npos) {
        outcome.failure = "not a name a device can have";
        return {};
    }
    if (options.inProcessLine && name == options.inProcessLine->Name()) {
        std::unique_ptr<CInProcessPort> port = CInProcessPort::Open(options.inProcessLine);
        if (!port) {
            outcome.failure = "the replay line is already open";
            return {};
        }
        return SerialHandle(std::make_unique<State>(std::move(port)));
    }
    const HANDLE device =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        outcome.failure = OpenErrorText(::GetLastError());
        return {};
    }
    return SerialHandle(std::make_unique<State>(device));
}

// The receive queue asked for is at least kLeastReceiveQueue: a queue of a few hundred
// milliseconds of the line would let the driver drop frames while the window thread waits on a
// message box, and the stream has no marker to find its place again.
bool SerialHandle::SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) const {
    if (IsValid() && m_state->inProcess) {
        return true; // the line's queue holds as much as the program may ever leave unread
    }
    return IsValid() && ::SetupComm(m_state->handle, std::max(inQueue, kLeastReceiveQueue), outQueue) != FALSE;
}

bool SerialHandle::GetCommState(Dcb& dcb) const {
    DCB block{};
    block.DCBlength = sizeof block;
    if (IsValid() && m_state->inProcess) {
        return m_state->inProcess->GetCommState(dcb);
    }
    if (!IsValid() || ::GetCommState(m_state->handle, &block) == FALSE) {
        return false;
    }
    dcb = BlockOf(block);
    return true;
}

bool SerialHandle::SetCommState(const Dcb& dcb) {
    if (IsValid() && m_state->inProcess) {
        return m_state->inProcess->SetCommState(dcb);
    }
    DCB block = WindowsBlockOf(dcb);
    return IsValid() && ::SetCommState(m_state->handle, &block) != FALSE;
}

bool SerialHandle::SetCommTimeouts(const CommTimeouts& timeouts) {
    if (IsValid() && m_state->inProcess) {
        return m_state->inProcess->SetCommTimeouts(timeouts);
    }
    COMMTIMEOUTS values{timeouts.ReadIntervalTimeout, timeouts.ReadTotalTimeoutMultiplier,
                        timeouts.ReadTotalTimeoutConstant, timeouts.WriteTotalTimeoutMultiplier,
                        timeouts.WriteTotalTimeoutConstant};
    return IsValid() && ::SetCommTimeouts(m_state->handle, &values) != FALSE;
}

bool SerialHandle::ClearCommError(std::uint32_t* errors, ComStat* status) {
    DWORD flags = 0;
    COMSTAT stat{};
    if (IsValid() && m_state->inProcess) {
        return m_state->inProcess->ClearCommError(errors, status);
    }
    if (!IsValid() || ::ClearCommError(m_state->handle, &flags, &stat) == FALSE) {
        return false;
    }
    if (errors != nullptr) {
        *errors = flags;
    }
    if (status != nullptr) {
        status->cbInQue = stat.cbInQue;
        status->cbOutQue = stat.cbOutQue;
    }
    return true;
}

bool SerialHandle::ReadFile(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) {
    bytesRead = 0;
    DWORD got = 0;
    if (IsValid() && m_state->inProcess) {
        return m_state->inProcess->ReadFile(buffer, bytesRead);
    }
    if (!IsValid() || ::ReadFile(m_state->handle, buffer.data(), Clamped(buffer.size()), &got, nullptr) == FALSE) {
        return false;
    }
    bytesRead = got;
    return true;
}

bool SerialHandle::WriteFile(std::span<const std::uint8_t> bytes, std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    DWORD put = 0;
    if (IsValid() && m_state->inProcess) {
        return m_state->inProcess->WriteFile(bytes, bytesWritten);
    }
    const bool done =
        IsValid() && ::WriteFile(m_state->handle, bytes.data(), Clamped(bytes.size()), &put, nullptr) != FALSE;
    bytesWritten = put;
    return done;
}

bool SerialHandle::PurgeComm(std::uint32_t flags) {
    if (IsValid() && m_state->inProcess) {
        return m_state->inProcess->PurgeComm(flags);
    }
    return IsValid() && ::PurgeComm(m_state->handle, flags) != FALSE;
}

bool SerialHandle::DrainOutput() {
    if (IsValid() && m_state->inProcess) {
        return true; // written bytes reach the line's other end at once
    }
    return IsValid() && ::FlushFileBuffers(m_state->handle) != FALSE;
}

bool SerialHandle::CloseHandle() {
    if (!IsValid()) {
        return false;
    }
    const HANDLE handle = std::exchange(m_state->handle, INVALID_HANDLE_VALUE);
    m_state.reset();
    return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle) != FALSE;
}

} // namespace platform
