#pragma once
// Tells the user why a live link has gone quiet, where the window's controls cannot: the device
// went away, or it has not answered a start. The main window checks it a few times a second on a
// timer of its own while the port is open, never per frame.

#include "link/capture_poller.h"
#include "link/serial_port.h"

#include <chrono>
#include <string>
#include <string_view>

class ILinkStatusListener {
public:
    // status: a few words for the window's caption, empty once nothing is wrong; reason: what
    // happened in a sentence for standard error, empty when there is nothing new to tell.
    virtual void OnLinkStatus(std::u16string_view status, const std::string& reason) = 0;

protected:
    ~ILinkStatusListener() = default;
};

class CLinkWatch {
public:
    static constexpr int kTimerId = 104;
    static constexpr int kTimerPeriodMs = 250;
    // A device answers a start byte within milliseconds; after this long it is not going to.
    static constexpr std::chrono::seconds kAnswerWait{3};
    static constexpr std::u16string_view kDeviceGone = u"Device gone";
    static constexpr std::u16string_view kNoAnswer = u"No answer from the device";

    enum class Trouble { None, NoAnswer, DeviceGone };
    using Clock = std::chrono::steady_clock;

    CLinkWatch(CSerialPort& port, const CCapturePoller& poller, ILinkStatusListener& listener)
        : m_port(port), m_poller(poller), m_listener(listener) {}

    // From the timer, while the port is open.
    void Check(Clock::time_point now);
    // The port has closed: whatever was wrong with its link is over.
    void OnPortClosed();
    Trouble Current() const { return m_trouble; }

private:
    void Report(Trouble trouble, std::u16string_view status, const std::string& reason);

    CSerialPort& m_port;
    const CCapturePoller& m_poller;
    ILinkStatusListener& m_listener;
    Trouble m_trouble = Trouble::None;
};
