#pragma once
// A capture device inside the program. Every start byte 0xF5 the program sends is answered with
// 0x5F and followed by the recorded stream from its beginning, paced at the line rate (a timed
// recording: each part at its own time, no faster than the line) or as fast as the line takes it. On POSIX systems the
// device drives a pseudo-terminal from a thread of its own and the program opens the terminal end like any port;
// Windows has no pseudo-terminals, so there it drives a line inside the process that the port opens by name.
#include "link/recording_file.h"
#include "platform/serial_device.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The device's side of the stream: what is due on the line, and when.
class CReplayPacer {
public:
    static constexpr std::uint8_t kStartByte = 0xF5;
    static constexpr std::uint8_t kAcknowledgeByte = 0x5F;
    static constexpr double kLineBytesPerSecond = 11520.0; // 115200 baud, 10 bits a byte
    using Clock = std::chrono::steady_clock;

    CReplayPacer(Recording recording, bool fast);

    // True when the bytes hold a start byte: then the acknowledgement and the whole stream are due
    // again from now.
    bool TakeInput(std::span<const std::uint8_t> bytes);
    // What the line could have carried by now and has not been sent.
    std::span<const std::uint8_t> Due() const;
    // Bytes started and not yet all sent.
    bool Pending() const { return m_sent < m_out.size(); }
    void Sent(std::size_t count) { m_sent += count; }
    // The recorded bytes sent since the last start (the acknowledgement not counted).
    std::size_t Played() const { return m_sent > 0 ? m_sent - 1 : 0; }

private:
    // Stream bytes due `elapsed` after the start of a timed recording.
    std::size_t TimedDue(std::chrono::nanoseconds elapsed) const;

    const Recording m_recording;
    // When each record of a timed recording starts out: at its time, or once the line has carried
    // the record before.
    std::vector<std::chrono::nanoseconds> m_recordStarts;
    const bool m_fast;
    std::vector<std::uint8_t> m_out;
    std::size_t m_sent = 0;
    Clock::time_point m_started{};
};

class CReplayDevice {
public:
    CReplayDevice(Recording recording, bool fast);
    ~CReplayDevice();
    CReplayDevice(const CReplayDevice&) = delete;
    CReplayDevice& operator=(const CReplayDevice&) = delete;

    // Sets up the line and starts the thread; false when either fails.
    bool Start();
    // The port name that opens the device: a terminal's path, or the in-process line's name.
    const std::string& Path() const { return m_path; }
    // What the port must be opened with to reach the device (on Windows, the in-process line).
    SerialOpenOptions OpenOptions() const;
    // The recorded bytes sent so far after the last start byte (the acknowledgement not counted).
    std::size_t BytesPlayed() const;

private:
    struct Line; // the platform's side: the terminal or the in-process line, and the thread

    CReplayPacer m_pacer;
    std::string m_path;
    std::unique_ptr<Line> m_line;
};

} // namespace platform
