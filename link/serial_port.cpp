#include "link/serial_port.h"

namespace {

constexpr platform::CommTimeouts kTimeouts{
    .ReadIntervalTimeout = 50,
    .ReadTotalTimeoutMultiplier = 10,
    .ReadTotalTimeoutConstant = 50,
    .WriteTotalTimeoutMultiplier = 10,
    .WriteTotalTimeoutConstant = 50,
};

} // namespace

std::u16string_view SerialOpenMessage(SerialOpenResult result) {
    switch (result) {
    case SerialOpenResult::Opened: return {};
    case SerialOpenResult::AlreadyOpen: return u"Port already open.  Close first.";
    case SerialOpenResult::DeviceOpenFailed: return u"Error Opening Com Port";
    case SerialOpenResult::SetupFailed: return u"Error: Comm Setup Error";
    case SerialOpenResult::GetStateFailed: return u"Error: Comm state error";
    case SerialOpenResult::SetStateFailed: return u"Error:  Setting comm state";
    case SerialOpenResult::SetTimeoutsFailed: return u"Error:  Setting comm timeouts";
    }
    return {};
}

SerialOpenResult CSerialPort::Open(std::u16string_view portName) {
    if (m_isOpen) {
        return SerialOpenResult::AlreadyOpen;
    }
    m_handle = platform::SerialHandle::OpenDevice(portName, m_openOptions);
    if (!m_handle.IsValid()) {
        return SerialOpenResult::DeviceOpenFailed;
    }
    if (!m_handle.SetupComm(kReceiveQueueSize, kSendQueueSize)) {
        return FailOpen(SerialOpenResult::SetupFailed);
    }
    if (!m_handle.GetCommState(m_settings)) {
        return FailOpen(SerialOpenResult::GetStateFailed);
    }
    m_savedSettings = m_settings;
    m_settings.Flags |= platform::Dcb::fAbortOnError;
    m_settings.BaudRate = kBaudRate;
    m_settings.ByteSize = 8;
    m_settings.Parity = platform::Dcb::kNoParity;
    m_settings.StopBits = platform::Dcb::kOneStopBit;
    if (!m_handle.SetCommState(m_settings)) {
        return FailOpen(SerialOpenResult::SetStateFailed);
    }
    m_timeouts = kTimeouts;
    if (!m_handle.SetCommTimeouts(m_timeouts)) {
        return FailOpen(SerialOpenResult::SetTimeoutsFailed);
    }
    m_isOpen = true;
    return SerialOpenResult::Opened;
}

// The failure road closes the device without writing the saved settings back.
SerialOpenResult CSerialPort::FailOpen(SerialOpenResult result) {
    m_handle.CloseHandle();
    return result;
}

void CSerialPort::Close() {
    if (m_handle.IsValid()) {
        m_handle.SetCommState(m_savedSettings);
        m_handle.CloseHandle();
    }
    m_isOpen = false;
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

void CSerialPort::PurgeReceive() { m_handle.PurgeComm(platform::kPurgeRxClear); }
