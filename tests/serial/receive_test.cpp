// The receive queue behind a real pseudo-terminal: filled whatever the reader does, capped,
// purged, and closed while the device keeps sending.

#include "link/serial_port.h"
#include "tests/serial/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr double kLineBytesPerSecond = 11520.0; // 115200 baud, ten bits a byte

// A byte stream with no short period, so that a lost or repeated stretch shows.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Plays a device on a real line: bytes go out at the line rate, and a byte the other end has no
// room for is lost, as on a line without flow control.
class LineRateDevice {
public:
    LineRateDevice(int master, const Bytes& stream) : m_master(master), m_stream(stream) {
        fcntl(m_master, F_SETFL, O_NONBLOCK);
        m_thread = std::thread([this] { Run(); });
    }
    ~LineRateDevice() { Finish(); }
    LineRateDevice(const LineRateDevice&) = delete;
    LineRateDevice& operator=(const LineRateDevice&) = delete;

    // Waits until the whole stream has gone out; the bytes that were lost on the way.
    std::size_t Finish() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_lost;
    }

private:
    void Run() {
        const Clock::time_point start = Clock::now();
        std::size_t sent = 0;
        while (sent < m_stream.size()) {
            std::this_thread::sleep_for(5ms);
            const std::chrono::duration<double> elapsed = Clock::now() - start;
            const auto due = std::min(m_stream.size(), static_cast<std::size_t>(elapsed.count() * kLineBytesPerSecond));
            if (due == sent) {
                continue;
            }
            const ssize_t put = write(m_master, m_stream.data() + sent, due - sent);
            m_lost += due - sent - static_cast<std::size_t>(std::max<ssize_t>(put, 0));
            sent = due;
        }
    }

    int m_master;
    const Bytes& m_stream;
    std::size_t m_lost = 0;
    std::thread m_thread;
};

std::uint32_t WaitForBytes(CSerialPort& port, std::uint32_t count) {
    const auto deadline = Clock::now() + 10s;
    std::uint32_t waiting = port.BytesWaiting();
    while (waiting < count && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        waiting = port.BytesWaiting();
    }
    return waiting;
}

Bytes ReadAll(CSerialPort& port, std::size_t count) {
    Bytes got(count);
    std::size_t at = 0;
    for (std::uint32_t step = 1; at < count && step > 0; at += step) {
        step = port.Read(std::span(got).subspan(at, std::min<std::size_t>(count - at, 4096)));
    }
    got.resize(at);
    return got;
}

class ReceiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened); }
    PseudoTerminal m_device;
    CSerialPort m_port;
};

// Four seconds at the line rate is more than twice what the terminal itself holds.
TEST_F(ReceiveTest, AStreamAtTheLineRateIsKeptWholeWhileNobodyReads) {
    const Bytes stream = Pattern(static_cast<std::size_t>(4 * kLineBytesPerSecond));
    LineRateDevice device(m_device.Master(), stream);
    EXPECT_EQ(device.Finish(), 0U) << "bytes the line had no room for";
    ASSERT_EQ(WaitForBytes(m_port, static_cast<std::uint32_t>(stream.size())), stream.size());
    EXPECT_EQ(ReadAll(m_port, stream.size()), stream);
    EXPECT_EQ(m_port.BytesWaiting(), 0U);
}

TEST_F(ReceiveTest, PurgeEmptiesABacklogLargerThanTheTerminalHolds) {
    const Bytes backlog = Pattern(60'000);
    std::thread sender([&] { m_device.Send(backlog); }); // blocks until the receiver has taken it
    sender.join();
    ASSERT_EQ(WaitForBytes(m_port, 60'000), 60'000U);
    m_port.PurgeReceive();
    EXPECT_EQ(m_port.BytesWaiting(), 0U);
    m_device.Send({0x5F, 0x02});
    ASSERT_EQ(WaitForBytes(m_port, 2), 2U);
    EXPECT_EQ(ReadAll(m_port, 2), (Bytes{0x5F, 0x02}));
}

TEST_F(ReceiveTest, CloseEndsPromptlyWhileTheDeviceKeepsSending) {
    std::atomic<bool> sending = true;
    fcntl(m_device.Master(), F_SETFL, O_NONBLOCK);
    std::thread device([&] {
        const Bytes chunk = Pattern(512);
        while (sending) {
            if (write(m_device.Master(), chunk.data(), chunk.size()) < 0) {
                std::this_thread::sleep_for(1ms); // no room: the receiver has stopped taking
            }
        }
    });
    ASSERT_GT(WaitForBytes(m_port, 4096), 0U);
    std::future<void> closed = std::async(std::launch::async, [this] { m_port.Close(); });
    const bool done = closed.wait_for(10s) == std::future_status::ready;
    sending = false;
    device.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(m_port.IsOpen());
}

// The cap is made small here; the program's own holds over an hour at the line rate.
TEST(ReceiveOverrun, BytesBeyondTheCapAreReportedAsAReceiveOverrun) {
    PseudoTerminal device;
    platform::SerialOpenOptions options;
    options.receiveCapacity = 1000;
    platform::SerialHandle handle = platform::SerialHandle::OpenDevice(device.Name(), options);
    ASSERT_TRUE(handle.IsValid());
    platform::Dcb dcb;
    ASSERT_TRUE(handle.GetCommState(dcb));
    dcb.Flags |= platform::Dcb::fAbortOnError;
    dcb.BaudRate = 115200;
    ASSERT_TRUE(handle.SetCommState(dcb));
    ASSERT_TRUE(handle.SetCommTimeouts({50, 10, 50, 10, 50}));

    const Bytes sent = Pattern(3000);
    device.Send(sent);
    std::uint32_t errors = 0;
    platform::ComStat status;
    const auto deadline = Clock::now() + 10s;
    while ((status.cbInQue < 1000 || device.PendingInput() != 0) && Clock::now() < deadline) {
        ASSERT_TRUE(handle.ClearCommError(&errors, &status));
        EXPECT_EQ(errors, 0U); // the overrun lies after the bytes that fitted
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(status.cbInQue, 1000U);

    Bytes got(1200);
    std::uint32_t count = 0;
    EXPECT_TRUE(handle.ReadFile(std::span(got).first(1000), count));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + count), Bytes(sent.begin(), sent.begin() + 1000));
    EXPECT_FALSE(handle.ReadFile(got, count)); // abort-on-error: stopped at the overrun
    EXPECT_EQ(count, 0U);
    ASSERT_TRUE(handle.ClearCommError(&errors, &status));
    EXPECT_EQ(errors, platform::kCeRxOver);

    device.Send({0x41, 0x42});
    EXPECT_TRUE(handle.ReadFile(std::span(got).first(2), count));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + count), (Bytes{0x41, 0x42}));
    ASSERT_TRUE(handle.ClearCommError(&errors, &status));
    EXPECT_EQ(errors, 0U);
}

} // namespace
