// CSerialPort on real pseudo-terminals.

#include "link/serial_port.h"
#include "tests/serial/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Bytes cross a pseudo-terminal asynchronously: wait until the count is there (or give up).
std::uint32_t WaitForBytes(CSerialPort& port, std::uint32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    std::uint32_t waiting = port.BytesWaiting();
    while (waiting < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        waiting = port.BytesWaiting();
    }
    return waiting;
}

class SerialPortTest : public ::testing::Test {
protected:
    PseudoTerminal m_device;
    CSerialPort m_port;
};

TEST_F(SerialPortTest, OpenSetsUpARaw115200EightNOneLine) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    EXPECT_TRUE(m_port.IsOpen());
    const termios state = m_device.Settings();
    EXPECT_EQ(cfgetospeed(&state), B115200);
    EXPECT_EQ(cfgetispeed(&state), B115200);
    EXPECT_EQ(state.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(state.c_cflag & (PARENB | CSTOPB), 0U);
    EXPECT_EQ(state.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
    EXPECT_EQ(state.c_oflag & OPOST, 0U);
    // Neither translation nor software flow control nor dropping of errored bytes.
    EXPECT_EQ(state.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IGNPAR | PARMRK), 0U);
}

TEST_F(SerialPortTest, CloseRestoresEveryFieldOfTheTerminalState) {
    const termios before = m_device.Settings();
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    ASSERT_FALSE(SameTerminalState(before, m_device.Settings()));
    m_port.Close();
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_TRUE(SameTerminalState(before, m_device.Settings()));
}

TEST_F(SerialPortTest, EachOpenSavesTheSettingsAfresh) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    m_port.Close();
    termios changed = m_device.Settings();
    cfsetspeed(&changed, B9600);
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    changed.c_cc[VINTR] = 0x07;
    m_device.Apply(changed);
    const termios second = m_device.Settings();
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    m_port.Close();
    EXPECT_TRUE(SameTerminalState(second, m_device.Settings()));
}

TEST_F(SerialPortTest, CloseWithoutOpenAndTwiceOnlyClearsTheFlag) {
    m_port.Close();
    EXPECT_FALSE(m_port.IsOpen());
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    m_port.Close();
    m_port.Close();
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened); // nothing held it
}

TEST_F(SerialPortTest, SecondOpenWhileOpenLeavesThePortAlone) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    PseudoTerminal other;
    EXPECT_EQ(m_port.Open(other.Name()), SerialOpenResult::AlreadyOpen);
    EXPECT_TRUE(m_port.IsOpen());
    const termios untouched = other.Settings();
    EXPECT_EQ(cfgetospeed(&untouched), B38400); // the pseudo-terminal's own default
    m_device.Send({0x41});
    EXPECT_EQ(WaitForBytes(m_port, 1), 1U);
}

TEST_F(SerialPortTest, APortThatAnotherOpenHoldsDoesNotOpen) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    CSerialPort second;
    EXPECT_EQ(second.Open(m_device.Name()), SerialOpenResult::DeviceOpenFailed);
    EXPECT_FALSE(second.IsOpen());
    m_port.Close();
    EXPECT_EQ(second.Open(m_device.Name()), SerialOpenResult::Opened);
}

struct FailureCase {
    const char* what;
    std::string name;
    SerialOpenResult result;
};

TEST(SerialPortFailures, EachRoadEndsWithItsResultAndHoldsNothing) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("h3-serial-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "plain-file") << "not a port";
    const FailureCase cases[] = {
        {"empty name", "", SerialOpenResult::DeviceOpenFailed},
        {"missing device", "/dev/tessary-no-such-port", SerialOpenResult::DeviceOpenFailed},
        {"a directory", folder.string(), SerialOpenResult::DeviceOpenFailed},
        {"not a terminal", "/dev/null", SerialOpenResult::SetupFailed},
        {"a regular file", (folder / "plain-file").string(), SerialOpenResult::SetupFailed},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSerialPort port;
        EXPECT_EQ(port.Open(std::u16string(c.name.begin(), c.name.end())), c.result);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.BytesWaiting(), 0U);
        port.Close();
    }
    std::filesystem::remove_all(folder);
}

TEST(SerialPortFailures, MessagesAreTheFixedTexts) {
    const std::pair<SerialOpenResult, std::u16string_view> table[] = {
        {SerialOpenResult::Opened, u""},
        {SerialOpenResult::AlreadyOpen, u"Port already open.  Close first."},
        {SerialOpenResult::DeviceOpenFailed, u"Error Opening Com Port"},
        {SerialOpenResult::SetupFailed, u"Error: Comm Setup Error"},
        {SerialOpenResult::GetStateFailed, u"Error: Comm state error"},
        {SerialOpenResult::SetStateFailed, u"Error:  Setting comm state"},
        {SerialOpenResult::SetTimeoutsFailed, u"Error:  Setting comm timeouts"},
    };
    for (const auto& [result, text] : table) {
        EXPECT_EQ(SerialOpenMessage(result), text);
    }
}

TEST_F(SerialPortTest, EveryByteValueCrossesUnchangedBothWays) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    m_device.Send(all);
    ASSERT_EQ(WaitForBytes(m_port, 256), 256U);
    std::vector<std::uint8_t> got(256);
    EXPECT_EQ(m_port.Read(got), 256U);
    EXPECT_EQ(got, all);
    for (const std::uint8_t byte : all) {
        ASSERT_EQ(m_port.WriteByte(byte), 1U);
    }
    EXPECT_EQ(m_device.Receive(256, 2s), all);
}

TEST_F(SerialPortTest, ReadTakesWhatWaitsAndATimeOutEndsItWithWhatArrived) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    std::vector<std::uint8_t> buffer(4);
    EXPECT_EQ(m_port.Read(buffer), 0U); // nothing comes: the time-out ends it
    m_device.Send({0x02, 0x41, 0x00});
    ASSERT_EQ(WaitForBytes(m_port, 3), 3U);
    EXPECT_EQ(m_port.Read(std::span(buffer).first(2)), 2U);
    EXPECT_EQ(m_port.BytesWaiting(), 1U);
    EXPECT_EQ(m_port.Read(buffer), 1U); // asks for 4, one arrives
    EXPECT_EQ(buffer[0], 0x00);
    EXPECT_EQ(m_port.BytesWaiting(), 0U);
}

TEST_F(SerialPortTest, PurgeDiscardsTheReceiveQueueOnly) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    m_device.Send({1, 2, 3, 4, 5});
    ASSERT_EQ(WaitForBytes(m_port, 5), 5U);
    m_port.PurgeReceive();
    EXPECT_EQ(m_port.BytesWaiting(), 0U);
    EXPECT_EQ(m_port.WriteByte(0xF5), 1U);
    EXPECT_EQ(m_device.Receive(1, 1s), std::vector<std::uint8_t>{0xF5});
}

TEST_F(SerialPortTest, AWriteThatCannotGoOutTimesOutWithNothingWritten) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    // The device reads nothing, so the line fills up and a write must give up.
    std::uint32_t lastWrite = 1;
    for (int i = 0; i < 1'000'000 && lastWrite == 1; ++i) {
        lastWrite = m_port.WriteByte(0x55);
    }
    EXPECT_EQ(lastWrite, 0U);
}

// Bytes that arrived before the device went are still delivered; only then do queries fail.
TEST_F(SerialPortTest, AVanishedDeviceDeliversWhatItSentThenFailsCleanly) {
    ASSERT_EQ(m_port.Open(m_device.Name()), SerialOpenResult::Opened);
    m_device.Send({0x02, 0x41, 0x00});
    ASSERT_EQ(WaitForBytes(m_port, 3), 3U);
    m_device.CloseMaster();
    EXPECT_EQ(m_port.BytesWaiting(), 3U);
    std::vector<std::uint8_t> buffer(4);
    EXPECT_EQ(m_port.Read(std::span(buffer).first(2)), 2U);
    EXPECT_EQ(m_port.BytesWaiting(), 1U);
    EXPECT_EQ(m_port.Read(buffer), 1U); // asks for 4: the line's end stops the read
    EXPECT_EQ(buffer[0], 0x00);
    for (int i = 0; i < 3; ++i) { // again and again, as the poller's ticks would
        EXPECT_EQ(m_port.BytesWaiting(), 0U);
        EXPECT_EQ(m_port.Read(buffer), 0U);
        EXPECT_EQ(m_port.WriteByte(0xF5), 0U);
    }
    EXPECT_TRUE(m_port.IsOpen());
    m_port.Close();
    EXPECT_FALSE(m_port.IsOpen());
}

// What the user reads on standard error when a port does not open: the path tried and why.
struct Refusal {
    const char* name;
    std::string portName;
    std::string where;
    SerialOpenResult result;
    std::string failure;
};

class RefusedOpen : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_folder / "tessary" / "ports");
        std::filesystem::permissions(m_folder / "tessary", std::filesystem::perms::owner_all);
        std::filesystem::permissions(m_folder / "tessary" / "ports", std::filesystem::perms::owner_all);
        setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    const std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() / ("tessary-refused-" + std::to_string(getpid()));
};

TEST_F(RefusedOpen, SaysWhatWasTriedAndWhy) {
    const std::string file = (m_folder / "notes.txt").string();
    std::ofstream(file) << "not a port";
    const std::string link = (m_folder / "tessary" / "ports" / "com7").string();
    std::filesystem::create_symlink("/dev/serial/by-id/usb-Unplugged-if00-port0", link);
    const Refusal cases[] = {
        {"missing", "/dev/tessary-no-such-port", "/dev/tessary-no-such-port", SerialOpenResult::DeviceOpenFailed,
         "no such device"},
        {"a COM name whose adapter is unplugged", "Com7", "Com7 (" + link + ")", SerialOpenResult::DeviceOpenFailed,
         "no such device (the link points at /dev/serial/by-id/usb-Unplugged-if00-port0, which is not there)"},
        {"a file", file, file, SerialOpenResult::SetupFailed, "not a serial device (Inappropriate ioctl for device)"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        CSerialPort port;
        EXPECT_EQ(port.Open(std::u16string(c.portName.begin(), c.portName.end())), c.result);
        EXPECT_EQ(port.Where(), c.where);
        EXPECT_EQ(port.OpenFailure(), c.failure);
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST_F(SerialPortTest, ASuccessfulOpenLeavesNoFailureAndAGoneDeviceIsNoticedByTheCheck) {
    CSerialPort missing;
    ASSERT_EQ(missing.Open(u"/dev/tessary-no-such-port"), SerialOpenResult::DeviceOpenFailed);
    ASSERT_FALSE(missing.OpenFailure().empty());
    ASSERT_EQ(missing.Open(m_device.Name()), SerialOpenResult::Opened);
    EXPECT_EQ(missing.OpenFailure(), "");
    EXPECT_TRUE(missing.CheckDevice());
    m_device.CloseMaster();
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (missing.CheckDevice() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(missing.HasDeviceGone());
    missing.Close();
    EXPECT_FALSE(missing.HasDeviceGone());
}

} // namespace
