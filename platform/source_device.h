#pragma once
// A capture device inside the program whose frames come from a source that makes them as it runs
// (the simulated board): every start byte 0xF5 is answered with 0x5F and starts the source over;
// what it makes goes out paced at the line rate, or as fast as the line takes it. The source is
// asked for more only while little waits unsent, so a source that makes more than the line
// carries is held back rather than its frames dropped. POSIX only: a pseudo-terminal driven from
// a thread of its own, opened by the program like any port.

#include "platform/serial_device.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class IDeviceSource {
public:
    virtual ~IDeviceSource() = default;
    // A start byte came (from the device's thread): begin again.
    virtual void Start() = 0;
    // Appends what the source has made by now. Returns how long the line may wait before asking
    // again; zero when more is ready at once.
    virtual std::chrono::microseconds Produce(std::vector<std::uint8_t>& out) = 0;
};

class CSourceDevice {
public:
    static constexpr std::uint8_t kStartByte = 0xF5;
    static constexpr std::uint8_t kAcknowledgeByte = 0x5F;
    static constexpr double kLineBytesPerSecond = 11520.0; // 115200 baud, 10 bits a byte

    // paced: at the line rate; otherwise as fast as the terminal takes bytes.
    CSourceDevice(IDeviceSource& source, bool paced);
    ~CSourceDevice();
    CSourceDevice(const CSourceDevice&) = delete;
    CSourceDevice& operator=(const CSourceDevice&) = delete;

    // Opens the terminal and starts the thread; false when either fails.
    bool Start();
    const std::string& Path() const { return m_path; }
    SerialOpenOptions OpenOptions() const { return {}; }
    // True when everything the source made since the last start byte is on the line (written to
    // the terminal, and taken from it by the reader).
    bool Drained() const;

private:
    struct Line; // the terminal's ends, the stop pipe and the thread

    IDeviceSource& m_source;
    const bool m_paced;
    std::string m_path;
    std::unique_ptr<Line> m_line;
};

} // namespace platform
