// The Win32 serial layer under Wine, on a COM port that Wine maps to the pseudo-terminal of the
// Linux build's virtual capture device (see with_device.sh). The device answers every start byte
// 0xF5 with 0x5F and then plays its script from the beginning.
#include "lcd/lcd_controller.h"
#include "link/capture_poller.h"
#include "link/serial_port.h"
#include "platform/serial_device.h"
#include "render/panel_renderer.h"
#include "tests/support/null_capture_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::u16string TestPort() {
    const char* name = std::getenv("TESSARY_TEST_PORT");
    const std::string text = name != nullptr ? name : "";
    return {text.begin(), text.end()};
}

// The bytes an 8-bit host's transfers arrive as: 0x00 before an instruction, 0x02 before data.
void AppendInstruction(std::vector<std::uint8_t>& bytes, std::uint8_t value) {
    bytes.insert(bytes.end(), {0x00, value});
}
void AppendText(std::vector<std::uint8_t>& bytes, std::string_view text) {
    for (const char c : text) {
        bytes.insert(bytes.end(), {0x02, static_cast<std::uint8_t>(c)});
    }
}

// What device-hello.txt plays after each start.
std::vector<std::uint8_t> HelloStream() {
    std::vector<std::uint8_t> bytes;
    for (const std::uint8_t instruction : std::initializer_list<std::uint8_t>{0x38, 0x0C, 0x06, 0x01}) {
        AppendInstruction(bytes, instruction);
    }
    AppendText(bytes, "Hello, Wine");
    AppendInstruction(bytes, 0xC0);
    AppendText(bytes, "COM on a pty");
    return bytes;
}

class Win32SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_name = TestPort();
        ASSERT_FALSE(m_name.empty()) << "TESSARY_TEST_PORT names the device's COM port";
    }

    // Sends the start byte and reads up to the acknowledgement; bytes still on their way from an
    // earlier start are dropped, as the poller drops them.
    void Start(CSerialPort& port) {
        port.PurgeReceive();
        ASSERT_EQ(port.WriteByte(CCapturePoller::kStartByte), 1U);
        const auto deadline = Clock::now() + 20s;
        std::uint8_t byte = 0;
        while (Clock::now() < deadline) {
            if (port.Read({&byte, 1}) == 1 && byte == CCapturePoller::kAcknowledgeByte) {
                return;
            }
        }
        FAIL() << "no acknowledgement";
    }

    // Reads until count bytes arrived or the deadline passed.
    static std::vector<std::uint8_t> ReadBytes(CSerialPort& port, std::size_t count, Clock::duration patience) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        const auto deadline = Clock::now() + patience;
        while (got < count && Clock::now() < deadline) {
            const std::size_t chunk = std::min<std::size_t>(count - got, 4096);
            got += port.Read(std::span(bytes).subspan(got, chunk));
        }
        bytes.resize(got);
        return bytes;
    }

    std::u16string m_name;
};

TEST_F(Win32SerialTest, OpenSetsTheLineAndCloseGivesTheOldSettingsBack) {
    platform::Dcb before{};
    {
        platform::SerialHandle handle = platform::SerialHandle::OpenDevice(m_name);
        ASSERT_TRUE(handle.IsValid());
        ASSERT_TRUE(handle.GetCommState(before));
    }
    CSerialPort port;
    ASSERT_EQ(port.Open(m_name), SerialOpenResult::Opened);
    EXPECT_EQ(port.Open(m_name), SerialOpenResult::AlreadyOpen);
    {
        // Wine maps the port to the terminal: its settings are what the next open reads.
        port.Close();
        platform::SerialHandle handle = platform::SerialHandle::OpenDevice(m_name);
        platform::Dcb after{};
        ASSERT_TRUE(handle.GetCommState(after));
        EXPECT_EQ(after.BaudRate, before.BaudRate);
        EXPECT_EQ(after.ByteSize, before.ByteSize);
        EXPECT_EQ(after.Parity, before.Parity);
        EXPECT_EQ(after.StopBits, before.StopBits);
    }
}

TEST_F(Win32SerialTest, OpenAppliesTheFixedLineSetting) {
    CSerialPort port;
    // A second handle reads the line while the port holds it.
    ASSERT_EQ(port.Open(m_name), SerialOpenResult::Opened);
    platform::SerialHandle probe = platform::SerialHandle::OpenDevice(m_name);
    if (probe.IsValid()) { // Wine grants a second open where Windows refuses it
        platform::Dcb dcb{};
        ASSERT_TRUE(probe.GetCommState(dcb));
        EXPECT_EQ(dcb.BaudRate, CSerialPort::kBaudRate);
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, platform::Dcb::kNoParity);
        EXPECT_EQ(dcb.StopBits, platform::Dcb::kOneStopBit);
    }
    port.Close();
}

TEST_F(Win32SerialTest, NamesThatOpenNoPortFailAtTheirStep) {
    CSerialPort port;
    EXPECT_EQ(port.Open(u""), SerialOpenResult::DeviceOpenFailed);
    EXPECT_EQ(port.Open(u"Com199"), SerialOpenResult::DeviceOpenFailed);
    EXPECT_EQ(port.Open(std::u16string(u"Com7\0x", 6)), SerialOpenResult::DeviceOpenFailed);
    // A file opens, but it takes no queue sizes: the handle is closed again.
    EXPECT_EQ(port.Open(u"C:\\windows\\win.ini"), SerialOpenResult::SetupFailed);
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(Win32SerialTest, HandshakeThenTheScriptsFramesByteForByte) {
    CSerialPort port;
    ASSERT_EQ(port.Open(m_name), SerialOpenResult::Opened);
    Start(port);
    const std::vector<std::uint8_t> expected = HelloStream();
    EXPECT_EQ(ReadBytes(port, expected.size(), 20s), expected);
    port.Close();
}

TEST_F(Win32SerialTest, BytesWaitingCountsTheQueueAndPurgeEmptiesIt) {
    CSerialPort port;
    ASSERT_EQ(port.Open(m_name), SerialOpenResult::Opened);
    Start(port);
    const std::uint32_t whole = static_cast<std::uint32_t>(HelloStream().size());
    const auto deadline = Clock::now() + 20s;
    while (port.BytesWaiting() < whole && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(port.BytesWaiting(), whole);
    port.PurgeReceive();
    EXPECT_EQ(port.BytesWaiting(), 0U);
    port.Close();
}

TEST_F(Win32SerialTest, ReadOfAnEmptyQueueEndsAtTheTotalTimeout) {
    CSerialPort port;
    ASSERT_EQ(port.Open(m_name), SerialOpenResult::Opened);
    Start(port);
    ReadBytes(port, HelloStream().size(), 20s);
    std::array<std::uint8_t, 4> buffer{};
    const auto started = Clock::now();
    EXPECT_EQ(port.Read(buffer), 0U);
    const auto took = Clock::now() - started;
    // 10 ms a byte and 50 ms: 90 ms for four bytes. Late is allowed on a loaded machine, early is not.
    EXPECT_GE(took, 80ms);
    EXPECT_LT(took, 5s);
    port.Close();
}

// The poller, controller and renderer of the program on the Win32 port: the device's script ends
// on the two visible rows.
class RecordingWindow final : public tessary_test::CNullCaptureWindow {
public:
    void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
    void AppendFrameLog(std::u16string_view line) override { log += line; }

    std::vector<std::u16string> messages;
    std::u16string log;
};

std::string RowText(const CLcdController& controller, int row) {
    std::string text;
    for (const std::uint8_t code : controller.VisibleRow(row)) {
        text.push_back(static_cast<char>(code));
    }
    return text;
}

TEST_F(Win32SerialTest, PollerRunsTheDevicesScriptOntoTheVisibleRows) {
    CSerialPort port;
    CLcdController controller;
    RecordingWindow window;
    CPanelRenderer renderer(controller, window);
    CCapturePoller poller(port, controller, renderer, window);
    renderer.LoadImages();
    ASSERT_EQ(port.Open(m_name), SerialOpenResult::Opened);
    poller.Begin();
    const auto deadline = Clock::now() + 20s;
    while (RowText(controller, 1) != "COM on a pty    " && Clock::now() < deadline) {
        poller.Tick();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(RowText(controller, 0), "Hello, Wine     ");
    EXPECT_EQ(RowText(controller, 1), "COM on a pty    ");
    EXPECT_EQ(window.messages, std::vector<std::u16string>{u"Connected."});
    port.Close();
}

} // namespace
