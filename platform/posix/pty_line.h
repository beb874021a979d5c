#pragma once
// The device end of a pseudo-terminal that an in-process capture device drives from a thread of
// its own: the program opens the terminal's path like any serial port.

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace platform {

class CFileDescriptor {
public:
    CFileDescriptor() = default;
    ~CFileDescriptor() { Reset(-1); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    void Reset(int fd);
    int Get() const { return m_fd; }

private:
    int m_fd = -1;
};

class CPtyLine {
public:
    CPtyLine() = default;
    // Stops the device's thread and waits for it.
    ~CPtyLine();
    CPtyLine(const CPtyLine&) = delete;
    CPtyLine& operator=(const CPtyLine&) = delete;

    // Opens the terminal (raw, 115,200 baud) and the stop pipe; false when any of it fails.
    bool Open();
    const std::string& Path() const { return m_path; }
    // The device's end, non-blocking.
    int Master() const { return m_master.Get(); }
    // The program's end as the device holds it open.
    int Terminal() const { return m_terminal.Get(); }

    // Runs the device's loop on the thread; the loop returns when Wait says so.
    void Start(std::function<void()> loop);
    // Waits for the events on the device's end, or the time: the events that came, or nothing
    // when the device must stop (destruction, or the line gone).
    std::optional<short> Wait(short events, int timeoutMs) const;

private:
    std::string m_path;
    CFileDescriptor m_master;
    // Held open by the device as well, so the line stays up while the program closes and reopens
    // its port.
    CFileDescriptor m_terminal;
    CFileDescriptor m_stopRead;
    CFileDescriptor m_stopWrite;
    std::thread m_thread;
};

} // namespace platform
