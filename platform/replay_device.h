#pragma once
// A capture device inside the program: a pseudo-terminal whose device end a thread of its own
// drives as the real device would. Every start byte 0xF5 is answered with 0x5F and followed by the
// recorded stream from its beginning, paced at the line rate or as fast as the terminal takes it.
// The program opens the terminal end like any port.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class CReplayDevice {
public:
    static constexpr std::uint8_t kStartByte = 0xF5;
    static constexpr std::uint8_t kAcknowledgeByte = 0x5F;
    static constexpr double kLineBytesPerSecond = 11520.0; // 115200 baud, 10 bits a byte

    CReplayDevice(std::vector<std::uint8_t> stream, bool fast);
    ~CReplayDevice();
    CReplayDevice(const CReplayDevice&) = delete;
    CReplayDevice& operator=(const CReplayDevice&) = delete;

    // Opens the terminal and starts the thread; false when either fails.
    bool Start();
    // The terminal end's path, for the port box.
    const std::string& Path() const { return m_path; }
    // The recorded bytes sent so far after the last start byte (the acknowledgement not counted).
    std::size_t BytesPlayed() const { return m_played.load(); }

private:
    using Clock = std::chrono::steady_clock;
    void Run();
    std::size_t Due(std::size_t size, Clock::time_point started) const;

    const std::vector<std::uint8_t> m_stream;
    const bool m_fast;
    int m_master = -1;
    int m_terminal = -1;
    int m_stopRead = -1;
    int m_stopWrite = -1;
    std::string m_path;
    std::atomic<std::size_t> m_played{0};
    std::thread m_thread;
};

} // namespace platform
