#include "link/serial_port.h"

namespace {

constexpr platform::CommTimeouts kTimeouts{
    .ReadIntervalTimeout = 50,
    .ReadTotalTimeoutMultiplier = 10,
    .ReadTotalTimeoutConstant = 50,
    .WriteTotalTimeoutMultiplier = 10,
    .WriteTotalTimeoutConstant = 50,
};

// For messages: ASCII as it stands, anything else as '?'.
std::string Narrow(std::u16string_view text) {
    std::string narrow;
    for (const char16_t unit : text) {
        narrow += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
    }
    return narrow;
}

} // namespace

std::u16string_view SerialOpenMessage(SerialOpenResult result) {
    switch (result) {
    case SerialOpenResult::Opened:
        return {};
    case SerialOpenResult::AlreadyOpen:
        return u"Port already open.  Close first.";
    case SerialOpenResult::DeviceOpenFailed:
        return u"Error Opening Com Port";
    case SerialOpenResult::SetupFailed:
        return u"Error: Comm Setup Error";
    case SerialOpenResult::GetStateFailed:
        return u"Error: Comm state error";
    case SerialOpenResult::SetStateFailed:
        return u"Error:  Setting comm state";
    case SerialOpenResult::SetTimeoutsFailed:
        return u"Error:  Setting comm timeouts";
    }
    return {};
}

SerialOpenResult CSerialPort::Open(std::u16string_view portName) {
    if (m_isOpen) {
        m_openFailure = "already open; close it first";
        return SerialOpenResult::AlreadyOpen;
    }
    platform::SerialOpenOutcome outcome;
    m_handle = platform::SerialHandle::OpenDevice(portName, m_openOptions, outcome);
    m_where = Narrow(portName);
    if (outcome.path != m_where) {
        m_where += " (" + outcome.path + ")";
    }
    m_openFailure = outcome.failure;
    m_deviceGone = false;
    if (!m_handle.IsValid()) {
        return SerialOpenResult::DeviceOpenFailed;
    }
    if (!m_handle.SetupComm(kReceiveQueueSize, kSendQueueSize)) {
        return FailOpen(SerialOpenResult::SetupFailed, "not a serial device");
    }
    if (!m_handle.GetCommState(m_settings)) {
        return FailOpen(SerialOpenResult::GetStateFailed, "cannot read the line setting");
    }
    m_savedSettings = m_settings;
    m_settings.Flags |= platform::Dcb::fAbortOnError;
    m_settings.BaudRate = kBaudRate;
    m_settings.ByteSize = 8;
    m_settings.Parity = platform::Dcb::kNoParity;
    m_settings.StopBits = platform::Dcb::kOneStopBit;
    if (!m_handle.SetCommState(m_settings)) {
        return FailOpen(SerialOpenResult::SetStateFailed,
                        "the device refuses 115200 baud, 8 data bits, no parity, one stop bit");
    }
    m_timeouts = kTimeouts;
    if (!m_handle.SetCommTimeouts(m_timeouts)) {
        return FailOpen(SerialOpenResult::SetTimeoutsFailed, "the device refuses the read and write time-outs");
    }
    m_isOpen = true;
    return SerialOpenResult::Opened;
}

// The failure road closes the device without writing the saved settings back.
SerialOpenResult CSerialPort::FailOpen(SerialOpenResult result, std::string_view what) {
    const std::string system = platform::LastSystemErrorText();
    m_openFailure = std::string(what) + (system.empty() ? "" : " (" + system + ")");
    m_handle.CloseHandle();
    return result;
}

void CSerialPort::Close() {
    if (m_handle.IsValid()) {
        m_handle.SetCommState(m_savedSettings);
        m_handle.CloseHandle();
    }
    m_isOpen = false;
    m_deviceGone = false;
}

bool CSerialPort::CheckDevice() {
    m_deviceGone = m_isOpen && !m_handle.ClearCommError(nullptr, nullptr);
    return !m_deviceGone;
}

std::uint32_t CSerialPort::BytesWaiting() {
    platform::ComStat status{};
    std::uint32_t errors = 0; // discarded: the call is made to clear them
    return m_handle.ClearCommError(&errors, &status) ? status.cbInQue : 0;
}

// A read that fails part-way still reports the bytes it took, so none are lost from the stream.
std::uint32_t CSerialPort::Read(std::span<std::uint8_t> buffer) {
    std::uint32_t bytesRead = 0;
    m_handle.ReadFile(buffer, bytesRead);
    return bytesRead;
}

std::uint32_t CSerialPort::WriteByte(std::uint8_t byte) {
    std::uint32_t bytesWritten = 0;
    const std::uint8_t bytes[1] = {byte};
    m_handle.WriteFile(bytes, bytesWritten);
    return bytesWritten;
}

void CSerialPort::PurgeReceive() {
    m_handle.PurgeComm(platform::kPurgeRxClear);
}

bool CSerialPort::SetRate(std::uint32_t rate) {
    if (!m_isOpen) {
        return false;
    }
    m_handle.DrainOutput(); // what was written goes at the rate it was written for
    platform::Dcb settings = m_settings;
    settings.BaudRate = rate;
    if (!m_handle.SetCommState(settings)) {
        return false;
    }
    m_settings = settings;
    return true;
}
