#pragma once
// A real pseudo-terminal for serial tests: the test plays the device on the master end, the code
// under test opens the terminal end by its path.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PseudoTerminal {
public:
    PseudoTerminal() {
        std::vector<char> name(256);
        if (openpty(&m_master, &m_terminal, name.data(), nullptr, nullptr) == 0) {
            m_path = name.data();
        }
    }
    ~PseudoTerminal() {
        CloseMaster();
        if (m_terminal >= 0) {
            close(m_terminal);
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Path() const { return m_path; }
    int Master() const { return m_master; }
    int Terminal() const { return m_terminal; }
    // Bytes the terminal end holds that no reader has taken yet.
    int PendingInput() const {
        int count = -1;
        ioctl(m_terminal, FIONREAD, &count);
        return count;
    }
    // Whether the terminal end refuses further opens (TIOCEXCL).
    bool Exclusive() const {
        int exclusive = 0;
        return ioctl(m_terminal, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    }
    std::u16string Name() const { return {m_path.begin(), m_path.end()}; }

    termios Settings() const {
        termios state{};
        tcgetattr(m_terminal, &state);
        return state;
    }
    void Apply(const termios& state) const { tcsetattr(m_terminal, TCSANOW, &state); }

    void Send(const std::vector<std::uint8_t>& bytes) const {
        ssize_t done = 0;
        while (done < static_cast<ssize_t>(bytes.size())) {
            const ssize_t put = write(m_master, bytes.data() + done, bytes.size() - static_cast<std::size_t>(done));
            if (put <= 0) {
                return;
            }
            done += put;
        }
    }

    // What the device end receives within the time given, up to count bytes.
    std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds within) const {
        std::vector<std::uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{m_master, POLLIN, 0};
            if (poll(&entry, 1, 10) == 1 && (entry.revents & POLLIN) != 0) {
                std::vector<std::uint8_t> chunk(count - got.size());
                const ssize_t n = read(m_master, chunk.data(), chunk.size());
                if (n <= 0) {
                    break;
                }
                got.insert(got.end(), chunk.begin(), chunk.begin() + n);
            }
        }
        return got;
    }

    // The device vanishes: the terminal end is hung up.
    void CloseMaster() {
        if (m_master >= 0) {
            close(m_master);
            m_master = -1;
        }
    }
    void CloseOwnTerminalEnd() {
        if (m_terminal >= 0) {
            close(m_terminal);
            m_terminal = -1;
        }
    }

private:
    int m_master = -1;
    int m_terminal = -1;
    std::string m_path;
};

inline bool SameTerminalState(const termios& a, const termios& b) {
    bool same = a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
                a.c_line == b.c_line && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
    for (std::size_t i = 0; i < NCCS; ++i) {
        same = same && a.c_cc[i] == b.c_cc[i];
    }
    return same;
}
