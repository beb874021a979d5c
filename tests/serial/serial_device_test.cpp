// The serial device layer: port names, the device-control block, time-outs, the handle.

#include "platform/serial_device.h"
#include "tests/serial/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using platform::Dcb;
using platform::SerialHandle;

TEST(ComPortNumber, ReadsTheComNamesAndNothingElse) {
    const std::pair<std::u16string_view, unsigned> table[] = {
        {u"Com2", 2},       {u"COM2", 2},          {u"com3", 3},
        {u"cOm9", 9},       {u"\\\\.\\Com10", 10}, {u"\\\\.\\COM256", 256},
        {u"Com1", 1},       {u"Com0", 0},          {u"Com257", 0},
        {u"Com01", 0},      {u"Com", 0},           {u"Com1a", 0},
        {u"xCom1", 0},      {u"Com 1", 0},         {u"\\\\.\\", 0},
        {u"/dev/ttyS0", 0}, {u"\\\\?\\Com1", 0},   {u"Com1000", 0},
    };
    for (const auto& [name, number] : table) {
        EXPECT_EQ(platform::ComPortNumber(name), number) << std::string(name.begin(), name.end());
    }
}

// A temporary port-link directory in place of the user's, through XDG_CONFIG_HOME.
class PortLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_config = std::filesystem::temp_directory_path() / ("h3-config-" + std::to_string(getpid()));
        m_ports = m_config / "tessary" / "ports";
        std::filesystem::create_directories(m_ports);
        chmod(m_ports.c_str(), 0700);
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_config); }
    void Link(const std::string& name, const std::string& target) const {
        std::filesystem::create_symlink(target, m_ports / name);
    }

    std::filesystem::path m_config;
    std::filesystem::path m_ports;
    PseudoTerminal m_device;
};

TEST_F(PortLinkTest, DirectoryFollowsTheEnvironmentAtEachCall) {
    EXPECT_EQ(platform::PortLinkDirectory(), m_ports.string());
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::PortLinkDirectory(), "/home/someone/.config/tessary/ports");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(platform::PortLinkDirectory(), "/home/someone/.config/tessary/ports");
}

TEST_F(PortLinkTest, ComNamesResolveThroughTheirLinksInAnyCase) {
    Link("com3", m_device.Path());
    Link("com10", m_device.Path());
    for (const std::u16string_view name : {u"com3", u"COM3", u"\\\\.\\com3"}) {
        EXPECT_EQ(platform::ResolvePortName(name), (m_ports / "com3").string());
    }
    EXPECT_EQ(platform::ResolvePortName(u"\\\\.\\Com10"), (m_ports / "com10").string());
    SerialHandle handle = SerialHandle::OpenDevice(u"COM3");
    EXPECT_TRUE(handle.IsValid());
    EXPECT_TRUE(handle.SetupComm(2000, 128)); // it is the terminal
}

TEST_F(PortLinkTest, WithoutALinkTheNthSerialPortIsNamed) {
    Link("com3", m_device.Path());
    EXPECT_EQ(platform::ResolvePortName(u"Com4"), "/dev/ttyS3");
    EXPECT_EQ(platform::ResolvePortName(u"com1"), "/dev/ttyS0");
    EXPECT_EQ(platform::ResolvePortName(u"\\\\.\\COM256"), "/dev/ttyS255");
}

TEST_F(PortLinkTest, ADirectoryOthersCanWriteToIsIgnored) {
    Link("com3", m_device.Path());
    for (const mode_t mode : {0770U, 0702U, 0777U}) {
        chmod(m_ports.c_str(), mode);
        EXPECT_EQ(platform::ResolvePortName(u"Com3"), "/dev/ttyS2") << std::oct << mode;
    }
}

TEST(PortNames, OtherNamesArePathsAsTheyStand) {
    EXPECT_EQ(platform::ResolvePortName(u"/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(platform::ResolvePortName(u"Com3x"), "Com3x");
    EXPECT_EQ(platform::ResolvePortName(u"/tmp/\u00e9"), "/tmp/\xc3\xa9");
    EXPECT_EQ(platform::ResolvePortName(u""), "");
    EXPECT_EQ(platform::ResolvePortName(std::u16string(u"/dev/null\0x", 11)), ""); // no NUL in a path
    EXPECT_EQ(platform::ResolvePortName(u"/tmp/\xD800"), "");                      // lone surrogate
}

class SerialHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_handle = SerialHandle::OpenDevice(m_device.Name());
        ASSERT_TRUE(m_handle.IsValid());
        ASSERT_TRUE(m_handle.GetCommState(m_read));
    }
    PseudoTerminal m_device;
    SerialHandle m_handle;
    Dcb m_read;
};

TEST_F(SerialHandleTest, TheBlockReportsTheLineAndAbortOnErrorReadsBack) {
    EXPECT_EQ(m_read.BaudRate, 38400U); // a pseudo-terminal's default
    EXPECT_EQ(m_read.ByteSize, 8);
    EXPECT_EQ(m_read.Parity, Dcb::kNoParity);
    EXPECT_EQ(m_read.StopBits, Dcb::kOneStopBit);
    EXPECT_EQ(m_read.Flags & (Dcb::fAbortOnError | Dcb::fOutX | Dcb::fInX), 0U);
    EXPECT_NE(m_read.Flags & Dcb::fBinary, 0U);

    Dcb wanted = m_read;
    wanted.Flags |= Dcb::fAbortOnError;
    wanted.BaudRate = 57600;
    wanted.StopBits = Dcb::kTwoStopBits;
    ASSERT_TRUE(m_handle.SetCommState(wanted));
    Dcb now;
    ASSERT_TRUE(m_handle.GetCommState(now));
    EXPECT_EQ(now.BaudRate, 57600U);
    EXPECT_EQ(now.ByteSize, 8);
    EXPECT_EQ(now.Parity, Dcb::kNoParity);
    EXPECT_EQ(now.StopBits, Dcb::kTwoStopBits);
    EXPECT_NE(now.Flags & Dcb::fAbortOnError, 0U);
}

TEST_F(SerialHandleTest, BlocksThatCannotBeAppliedFailAndChangeNothing) {
    const termios before = m_device.Settings();
    struct Bad {
        const char* what;
        void (*change)(Dcb&);
    };
    const Bad cases[] = {
        {"unsupported rate", [](Dcb& d) { d.BaudRate = 12345; }},
        {"byte size 9", [](Dcb& d) { d.ByteSize = 9; }},
        {"byte size 4", [](Dcb& d) { d.ByteSize = 4; }},
        {"parity 5", [](Dcb& d) { d.Parity = 5; }},
        {"one and a half stop bits", [](Dcb& d) { d.StopBits = 1; }},
        // A pseudo-terminal keeps 8 bits without parity whatever it is told: that does not read back.
        {"parity the device cannot do", [](Dcb& d) { d.Parity = Dcb::kEvenParity; }},
        {"byte size the device cannot do", [](Dcb& d) { d.ByteSize = 7; }},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        Dcb dcb = m_read;
        c.change(dcb);
        EXPECT_FALSE(m_handle.SetCommState(dcb));
        EXPECT_TRUE(SameTerminalState(before, m_device.Settings()));
    }
}

TEST_F(SerialHandleTest, TimeOutsAreRefusedOnlyWhenInvalid) {
    using platform::kMaxDword;
    EXPECT_FALSE(m_handle.SetCommTimeouts({kMaxDword, kMaxDword, kMaxDword, 0, 0}));
    EXPECT_TRUE(m_handle.SetCommTimeouts({kMaxDword, kMaxDword, 100, 0, 0}));
    EXPECT_TRUE(m_handle.SetCommTimeouts({kMaxDword, 0, 0, 0, 0}));
    EXPECT_TRUE(m_handle.SetCommTimeouts({50, 10, 50, 10, 50}));
    SerialHandle none;
    EXPECT_FALSE(none.SetCommTimeouts({50, 10, 50, 10, 50}));
}

TEST_F(SerialHandleTest, ReadTimeOutModesEndTheReadAsWindowsDoes) {
    using platform::kMaxDword;
    Dcb raw = m_read;
    raw.BaudRate = 115200;
    ASSERT_TRUE(m_handle.SetCommState(raw));
    std::vector<std::uint8_t> buffer(8);
    std::uint32_t got = 99;
    // Return at once with what waits: nothing.
    ASSERT_TRUE(m_handle.SetCommTimeouts({kMaxDword, 0, 0, 0, 0}));
    EXPECT_TRUE(m_handle.ReadFile(buffer, got));
    EXPECT_EQ(got, 0U);
    // The first byte ends the read, even though eight were asked for.
    ASSERT_TRUE(m_handle.SetCommTimeouts({kMaxDword, kMaxDword, 2000, 0, 0}));
    m_device.Send({0x11});
    EXPECT_TRUE(m_handle.ReadFile(buffer, got));
    EXPECT_EQ(got, 1U);
    EXPECT_EQ(buffer[0], 0x11);
    // Interval: bytes that come in one burst, then silence, end with the burst.
    ASSERT_TRUE(m_handle.SetCommTimeouts({50, 0, 0, 0, 0}));
    m_device.Send({1, 2, 3});
    EXPECT_TRUE(m_handle.ReadFile(buffer, got));
    EXPECT_EQ(got, 3U);
}

TEST_F(SerialHandleTest, TheHandleMovesAndReleasesThePortWhenItGoes) {
    SerialHandle moved = std::move(m_handle);
    EXPECT_TRUE(moved.IsValid());
    EXPECT_FALSE(m_handle.IsValid()); // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_FALSE(SerialHandle::OpenDevice(m_device.Name()).IsValid());
    { const SerialHandle gone = std::move(moved); }
    EXPECT_TRUE(SerialHandle::OpenDevice(m_device.Name()).IsValid());
    // No exclusive flag stays behind on the terminal after the close.
    const int fd = open(m_device.Path().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    close(fd);
}

TEST(LineErrors, EachCountThatGrewRaisesItsFlag) {
    const platform::LineErrorCounts base{1, 2, 3, 4, 5};
    EXPECT_EQ(platform::LineErrorFlags(base, base), 0U);
    EXPECT_EQ(platform::LineErrorFlags(base, {2, 2, 3, 4, 5}), platform::kCeFrame);
    EXPECT_EQ(platform::LineErrorFlags(base, {1, 3, 3, 4, 5}), platform::kCeOverrun);
    EXPECT_EQ(platform::LineErrorFlags(base, {1, 2, 4, 4, 5}), platform::kCeRxParity);
    EXPECT_EQ(platform::LineErrorFlags(base, {1, 2, 3, 5, 5}), platform::kCeBreak);
    EXPECT_EQ(platform::LineErrorFlags(base, {1, 2, 3, 4, 6}), platform::kCeRxOver);
    EXPECT_EQ(platform::LineErrorFlags(base, {9, 9, 3, 4, 5}), platform::kCeFrame | platform::kCeOverrun);
}

} // namespace
