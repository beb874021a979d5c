#pragma once
// The one serial port through which the capture device reaches the program.
// (Private members are the serial layer's handle, device-control blocks and time-outs.)

#include <cstdint>
#include <span>
#include <string_view>

enum class SerialOpenResult {
    Opened,
    AlreadyOpen,
    DeviceOpenFailed,
    SetupFailed,
    GetStateFailed,
    SetStateFailed,
    SetTimeoutsFailed,
};

// The text the "Open Port" handler shows for a result; empty for Opened.
std::u16string_view SerialOpenMessage(SerialOpenResult result);

class CSerialPort {
public:
    SerialOpenResult Open(std::u16string_view portName);
    void Close();
    bool IsOpen() const { return m_isOpen; }
    std::uint32_t BytesWaiting();
    std::uint32_t Read(std::span<std::uint8_t> buffer);
    std::uint32_t WriteByte(std::uint8_t byte);
    void PurgeReceive();

private:
    bool m_isOpen = false;
};
