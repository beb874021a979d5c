#include "tests/firmware/board_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace tessary_test {

namespace {

constexpr std::uint8_t kStartByte = 0xF5;
constexpr std::uint64_t kSliceNs = 1'000'000;
// The simulation runs only while something happens: bytes in, bus changes, or bytes going out.
constexpr std::uint64_t kActiveAfterNs = 20'000'000;

} // namespace

CBoardOnTerminal::CBoardOnTerminal(bool fourBitWiring, const HostTiming& timing, Session session)
    : m_fourBitWiring(fourBitWiring), m_timing(timing), m_session(std::move(session)) {
    Open();
}

CBoardOnTerminal::CBoardOnTerminal(std::vector<LineChange> i2cBus)
    : m_fourBitWiring(true), m_timing(kFastDriver), m_i2cBus(std::move(i2cBus)), m_i2c(true) {
    Open();
}

void CBoardOnTerminal::Open() {
    std::vector<char> name(256);
    termios raw{};
    cfmakeraw(&raw);
    cfsetspeed(&raw, B115200);
    if (openpty(&m_master, &m_terminal, name.data(), &raw, nullptr) != 0) {
        m_master = -1;
        return;
    }
    fcntl(m_master, F_SETFL, O_NONBLOCK);
    m_path = name.data();
    m_thread = std::thread([this] { Run(); });
}

CBoardOnTerminal::~CBoardOnTerminal() {
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_terminal >= 0) {
        close(m_terminal);
    }
    if (m_master >= 0) {
        close(m_master);
    }
}

void CBoardOnTerminal::Run() {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    if (!board.IsLoaded()) {
        return;
    }
    board.SetLine(BusLine::WiringStrap, !m_fourBitWiring);
    if (m_i2c) {
        board.SetLine(BusLine::ModeStrap, false);
        board.SetLine(BusLine::RW, true); // SDA and SCL idle high
        board.SetLine(BusLine::RS, true);
    }
    CBusHost host(m_fourBitWiring, m_timing, 0);
    std::vector<LineChange> changes;
    std::size_t nextChange = 0;
    std::size_t written = 0;
    bool started = false;
    std::uint64_t lastInputNs = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const auto simStart = board.NowNs();

    while (!m_stop && board.IsRunning()) {
        std::uint8_t input[64];
        const ssize_t got = read(m_master, input, sizeof input);
        for (ssize_t i = 0; i < got; ++i) {
            board.Receive(input[i]);
            lastInputNs = board.NowNs();
            if (input[i] == kStartByte && !started) {
                started = true;
                if (m_i2c) {
                    changes = m_i2cBus;
                    for (LineChange& change : changes) {
                        change.ns += board.NowNs() + kSliceNs;
                    }
                    continue;
                }
                host.Restart(board.NowNs() + kSliceNs);
                m_session(host);
                changes = host.TakeChanges();
            }
        }
        const std::uint64_t now = board.NowNs();
        const std::uint64_t lastOutputNs = board.SentAtNs().empty() ? 0 : board.SentAtNs().back();
        const bool active =
            nextChange < changes.size() || now < lastInputNs + kActiveAfterNs || now < lastOutputNs + kActiveAfterNs;
        if (!active) {
            pollfd entry{m_master, POLLIN, 0};
            poll(&entry, 1, 5);
            continue;
        }
        const std::uint64_t sliceEnd = now + kSliceNs;
        for (; nextChange < changes.size() && changes[nextChange].ns <= sliceEnd; ++nextChange) {
            board.RunUntilNs(changes[nextChange].ns);
            board.SetLine(changes[nextChange].line, changes[nextChange].level);
        }
        board.RunUntilNs(sliceEnd);
        const auto& sent = board.Sent();
        while (written < sent.size()) {
            const ssize_t put = write(m_master, sent.data() + written, sent.size() - written);
            if (put <= 0) {
                break;
            }
            written += static_cast<std::size_t>(put);
        }
        // Never ahead of the wall clock: the line's pace is the real one.
        std::this_thread::sleep_until(wallStart + std::chrono::nanoseconds(board.NowNs() - simStart));
    }
}

} // namespace tessary_test
