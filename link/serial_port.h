#pragma once
// The one serial port through which the capture device reaches the program.

#include "platform/serial_device.h"

#include <cstdint>
#include <span>
#include <string>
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
    // The port as the user knows it, for messages: the name given and, where it differs, the
    // device path it leads to ("Com2 (/dev/ttyS1)"). Set by every Open.
    const std::string& Where() const { return m_where; }
    // Why the last Open failed, in words for the user; empty after one that succeeded.
    const std::string& OpenFailure() const { return m_openFailure; }
    // Asks the device whether it is still there; false once it has gone (unplugged, the other
    // end of its terminal hung up) and every byte it sent has been read.
    bool CheckDevice();
    // What the last CheckDevice found: the device has gone while the port was open.
    bool HasDeviceGone() const { return m_deviceGone; }
    std::uint32_t BytesWaiting();
    std::uint32_t Read(std::span<std::uint8_t> buffer);
    std::uint32_t WriteByte(std::uint8_t byte);
    void PurgeReceive();
    // Another line rate, for a link that agreed on it, once what was written has left at the old
    // one; false when the port refuses it.
    bool SetRate(std::uint32_t rate);

    // The fixed line setting.
    static constexpr std::uint32_t kReceiveQueueSize = 2000;
    static constexpr std::uint32_t kSendQueueSize = 128;
    static constexpr std::uint32_t kBaudRate = 115200;

private:
    SerialOpenResult FailOpen(SerialOpenResult result, std::string_view what);

    platform::SerialOpenOptions m_openOptions;
    platform::SerialHandle m_handle;
    platform::Dcb m_settings{};
    platform::Dcb m_savedSettings{};
    platform::CommTimeouts m_timeouts{};
    bool m_isOpen = false;
    bool m_deviceGone = false;
    std::string m_where;
    std::string m_openFailure;
};
