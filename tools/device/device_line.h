#pragma once
// The device's end of the serial line: a pseudo-terminal, its COM-name link, the signals that end
// the device, and the player that answers start bytes and streams frames.

#include "link/timed_link.h"
#include "tools/device/scenario.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A pseudo-terminal set to raw 115200 8N1. The device keeps the terminal end open too, so that the
// line stays up while the receiving program closes and reopens it.
class CPseudoTerminal {
public:
    CPseudoTerminal();
    ~CPseudoTerminal();
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    bool IsOpen() const { return m_master >= 0 && m_terminal >= 0; }
    int Master() const { return m_master; }
    const std::string& Path() const { return m_path; }

private:
    int m_master = -1;
    int m_terminal = -1;
    std::string m_path;
};

// A COM name in the port-link directory that points at the device, with a note beside it that
// says which device made it. An existing link is replaced only when a device made it and that
// device is gone (a device killed outright leaves both behind, and its terminal's number may be
// given to another terminal since), or when it points at a pseudo-terminal that has gone. A link
// to anything else is the user's, and stays. The link goes when the device ends, as long as it
// still points there.
class CPortLink {
public:
    CPortLink() = default;
    ~CPortLink();
    CPortLink(const CPortLink&) = delete;
    CPortLink& operator=(const CPortLink&) = delete;

    // False with a reason in error.
    bool Create(unsigned comNumber, const std::string& target, std::string& error);
    const std::string& Path() const { return m_link; }

private:
    bool MayReplace(const std::string& link, const std::string& note, std::string& error) const;

    std::string m_link;
    std::string m_note;
    std::string m_target;
};

// SIGINT, SIGTERM, SIGHUP and SIGQUIT arrive as readable data instead of ending the process, so
// that the link is always removed.
class CSignalWatch {
public:
    CSignalWatch();
    ~CSignalWatch();
    CSignalWatch(const CSignalWatch&) = delete;
    CSignalWatch& operator=(const CSignalWatch&) = delete;
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

class CDevicePlayer {
public:
    static constexpr std::uint8_t kStartByte = 0xF5;
    static constexpr std::uint8_t kAcknowledgeByte = 0x5F;
    static constexpr double kLineBytesPerSecond = 11520.0; // 115200 baud, 10 bits a byte

    static constexpr std::uint8_t kTimedRequestByte = 0xF6;      // request and grant of the timed link
    static constexpr std::uint8_t kTimedStartByte = 0xF7;        // three of them start the timed stream
    static constexpr double kTimedLineBytesPerSecond = 100000.0; // 1,000,000 baud

    // loseTransfer: on the timed link, the transfer of that number (from 1) is dropped and reported
    // as a loss record; 0 loses nothing.
    CDevicePlayer(int master, int signals, CDeviceScenario& scenario, bool fast, unsigned loseTransfer = 0)
        : m_master(master), m_signals(signals), m_scenario(scenario), m_fast(fast), m_loseTransfer(loseTransfer) {}

    // Until a signal arrives. Returns the process's exit status.
    int Run();

private:
    using Clock = std::chrono::steady_clock;

    bool TakeInput();
    void TakeByte(std::uint8_t byte);
    void Start();
    void StartTimed();
    void EndTimed();
    void SwitchRate(bool fast);
    void EncodeTimed(const DeviceStep& step, Clock::time_point now);
    double LineBytesPerSecond() const { return m_timed ? kTimedLineBytesPerSecond : kLineBytesPerSecond; }
    void Refill(Clock::time_point now);
    bool Send(Clock::time_point now);
    int PollTimeoutMs(Clock::time_point now) const;

    int m_master;
    int m_signals;
    CDeviceScenario& m_scenario;
    bool m_fast;
    unsigned m_loseTransfer;
    CFrameEncoder m_encoder;
    CTimedLinkEncoder m_timedEncoder;
    bool m_timed = false;
    bool m_granted = false;              // a grant was sent: three 0xF7 start the timed stream
    std::vector<std::uint8_t> m_request; // the request's bytes so far
    unsigned m_timedStarts = 0;          // 0xF7 bytes in a row
    unsigned m_transfers = 0;            // on the timed link, since its start
    std::uint64_t m_readyUs = 0;         // when the controller is ready, for a host that waits for it
    bool m_playing = false;
    std::vector<std::uint8_t> m_out;
    std::size_t m_sent = 0;
    std::size_t m_kept = 0;         // bytes of m_out a start leaves to be sent before its answer
    Clock::time_point m_lineFree{}; // when the line has sent what was written so far
    Clock::time_point m_pauseEnd{};
    Clock::time_point m_started{}; // the last start byte's answer, where a recording's times count from
};
