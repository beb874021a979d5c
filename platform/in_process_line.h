#pragma once
// A serial line with both ends inside the process: a device thread on one end, a serial handle of
// the program on the other. It stands in for a port where the platform has no pseudo-terminal,
// so that a device played from inside the program still reaches it through the port's calls.

#include "platform/receive_queue.h"
#include "platform/serial_device.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

class CInProcessLine {
public:
    using Clock = CReceiveQueue::Clock;

    // The name the program opens it by; at most `capacity` bytes wait for the program.
    CInProcessLine(std::u16string name, std::size_t capacity);

    const std::u16string& Name() const { return m_name; }

    // The device's end. Bytes sent while no handle has the line open are lost, as on a closed port.
    void Send(std::span<const std::uint8_t> bytes);
    // Waits until the program has written something, the deadline passes or the device stops;
    // takes what was written.
    std::vector<std::uint8_t> Receive(Clock::time_point deadline);
    // The device has gone: waits end, and the program reads what is left, then fails.
    void Stop();

    // The program's end. One handle at a time, as with an exclusive open.
    bool Attach();
    // Unread bytes are dropped.
    void Detach();
    CReceiveQueue& Received() { return m_toProgram; }
    void Write(std::span<const std::uint8_t> bytes);

private:
    const std::u16string m_name;
    std::mutex m_mutex;
    std::condition_variable m_written;
    std::vector<std::uint8_t> m_fromProgram;
    bool m_attached = false;
    bool m_stopped = false;
    CReceiveQueue m_toProgram;
};

// A serial handle's view of an in-process line: the settings a port keeps, the receive queue
// read with the read time-outs, writes straight to the device.
class CInProcessPort {
public:
    // Null when another handle has the line open.
    static std::unique_ptr<CInProcessPort> Open(std::shared_ptr<CInProcessLine> line);
    ~CInProcessPort();
    CInProcessPort(const CInProcessPort&) = delete;
    CInProcessPort& operator=(const CInProcessPort&) = delete;

    bool GetCommState(Dcb& dcb) const;
    // Refuses what no serial line could carry; the rest is kept as asked.
    bool SetCommState(const Dcb& dcb);
    bool SetCommTimeouts(const CommTimeouts& timeouts);
    bool ClearCommError(std::uint32_t* errors, ComStat* status);
    bool ReadFile(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead);
    bool WriteFile(std::span<const std::uint8_t> bytes, std::uint32_t& bytesWritten);
    bool PurgeComm(std::uint32_t flags);

private:
    explicit CInProcessPort(std::shared_ptr<CInProcessLine> line);

    const std::shared_ptr<CInProcessLine> m_line;
    Dcb m_settings;
    CommTimeouts m_timeouts{};
};

} // namespace platform
