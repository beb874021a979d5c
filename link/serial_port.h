#pragma once
// The one serial port through which the capture device reaches the program.

#include "platform/serial_device.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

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
    // How later opens reach their device; the replay device sets them before it connects.
    void SetOpenOptions(platform::SerialOpenOptions options) { m_openOptions = std::move(options); }
    void Close();
    bool IsOpen() const { return m_isOpen; }
    std::uint32_t BytesWaiting();
    std::uint32_t Read(std::span<std::uint8_t> buffer);
    std::uint32_t WriteByte(std::uint8_t byte);
    void PurgeReceive();

    // The fixed line setting.
    static constexpr std::uint32_t kReceiveQueueSize = 2000;
    static constexpr std::uint32_t kSendQueueSize = 128;
    static constexpr std::uint32_t kBaudRate = 115200;

private:
    SerialOpenResult FailOpen(SerialOpenResult result);

    platform::SerialOpenOptions m_openOptions;
    platform::SerialHandle m_handle;
    platform::Dcb m_settings{};
    platform::Dcb m_savedSettings{};
    platform::CommTimeouts m_timeouts{};
    bool m_isOpen = false;
};
