#pragma once
// The simulated board's UART on a real pseudo-terminal, as a USB serial adapter would put a real
// board's: a thread runs the firmware, hands the board every byte written to the terminal and
// writes back every byte the board sends. When the first start byte arrives, the host session
// begins on the LCD bus a millisecond later.

#include "tests/firmware/bus_host.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tessary_test {

class CBoardOnTerminal {
public:
    using Session = std::function<void(CBusHost&)>;
    CBoardOnTerminal(bool fourBitWiring, const HostTiming& timing, Session session);
    // The I2C mode (D9 strapped to GND): a recorded bus, its times from the host's power-on, played
    // on SDA and SCL from a millisecond after the first start byte.
    explicit CBoardOnTerminal(std::vector<LineChange> i2cBus);
    ~CBoardOnTerminal();
    CBoardOnTerminal(const CBoardOnTerminal&) = delete;
    CBoardOnTerminal& operator=(const CBoardOnTerminal&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    // The terminal end's path, for the program under test to open.
    const std::string& Path() const { return m_path; }

private:
    void Open();
    void Run();

    const bool m_fourBitWiring;
    const HostTiming m_timing;
    const Session m_session;
    const std::vector<LineChange> m_i2cBus;
    const bool m_i2c = false;
    int m_master = -1;
    int m_terminal = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace tessary_test
