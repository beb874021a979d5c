// tessary-device as a separate process on a real pseudo-terminal, read through CSerialPort.

#include "lcd/lcd_controller.h"
#include "link/bus_frame.h"
#include "link/recording_file.h"
#include "link/serial_port.h"
#include "link/timed_link.h"
#include "tests/support/device_process.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using tessary_test::CDeviceProcess;

std::u16string Wide(const std::string& text) {
    return {text.begin(), text.end()};
}

// Reads up to count bytes, giving the device up to the time given.
Bytes ReadBytes(CSerialPort& port, std::size_t count, std::chrono::milliseconds within = 3s) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        Bytes chunk(count - got.size());
        chunk.resize(port.Read(chunk));
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    return got;
}

class DeviceToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("h3-device-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string WriteScript(const std::string& text) const {
        const std::filesystem::path path = m_folder / "host.script";
        std::ofstream(path) << text;
        return path.string();
    }
    void StartAndAcknowledge(CSerialPort& port) const {
        port.PurgeReceive();
        ASSERT_EQ(port.WriteByte(0xF5), 1U);
        ASSERT_EQ(ReadBytes(port, 1), Bytes{0x5F});
    }

    std::filesystem::path m_folder;
};

TEST_F(DeviceToolTest, AnswersEachStartWithTheAcknowledgementAndTheFramesFromTheBeginning) {
    CDeviceProcess device({"--fast", "--script", WriteScript("instruction 0x38\ntext \"Hi\"\nread 0x02\n")});
    const std::string path = device.ReadLine();
    ASSERT_FALSE(path.empty());
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(path)), SerialOpenResult::Opened);
    const Bytes frames = {0x00, 0x38, 0x02, 'H', 0x02, 'i', 0x01, 0x02};
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        StartAndAcknowledge(port);
        EXPECT_EQ(ReadBytes(port, frames.size()), frames);
        EXPECT_EQ(ReadBytes(port, 1, 200ms), Bytes{}); // the script has ended
    }
    port.Close();
    EXPECT_EQ(device.Stop(), 0);
}

TEST_F(DeviceToolTest, AFourBitHostsInitNibblesComeAsTwoByteFramesThenFourByteFrames) {
    CDeviceProcess device({"--fast", "--script",
                           WriteScript("nibble 3\npause 5\nnibble 3\nnibble 3\nnibble 2\ninstruction 0x28\n"
                                       "data 0x41\nread 0x01\ninstruction 0x30\ndata 0x42\n")});
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
    StartAndAcknowledge(port);
    const Bytes frames = {0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x20, // lone nibbles, 8 bits wide
                          0x00, 0x20, 0x00, 0x80, 0x02, 0x40, 0x02, 0x10, // 0x28, 'A'
                          0x01, 0x00, 0x01, 0x10, 0x00, 0x30, 0x00, 0x00, // busy read, back to 8 bits
                          0x02, 0x42};
    EXPECT_EQ(ReadBytes(port, frames.size()), frames);
}

// The device ends with frames on the line that the program has not read yet: they still come.
TEST_F(DeviceToolTest, FramesSentBeforeTheDeviceEndsAreStillDelivered) {
    CDeviceProcess device({"--fast", "--script", WriteScript("instruction 0x38\ntext \"Bye\"\n")});
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
    StartAndAcknowledge(port);
    const Bytes frames = {0x00, 0x38, 0x02, 'B', 0x02, 'y', 0x02, 'e'};
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (port.BytesWaiting() < frames.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(device.Stop(), 0);
    EXPECT_EQ(port.BytesWaiting(), frames.size());
    EXPECT_EQ(ReadBytes(port, frames.size()), frames);
    EXPECT_EQ(port.BytesWaiting(), 0U); // and then the line has gone
    EXPECT_EQ(port.WriteByte(0xF5), 0U);
}

TEST_F(DeviceToolTest, ARecordingIsSentAsItStands) {
    const Bytes recording = {0x00, 0x28, 0x02, 0x40, 0x02, 0x10, 0xF5, 0x5F, 0x11, 0x13, 0x0D, 0x0A};
    const std::filesystem::path path = m_folder / "capture.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(recording.data()), static_cast<std::streamsize>(recording.size()));
    CDeviceProcess device({"--replay", path.string()});
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
    StartAndAcknowledge(port);
    EXPECT_EQ(ReadBytes(port, recording.size()), recording);
}

// A file with the header: its stream is sent, the header not; a timed one at its own times.
TEST_F(DeviceToolTest, ARecordingWithAHeaderSendsItsStreamAtItsTimes) {
    const Bytes first = {0x00, 0x38, 0x02, 0x41};
    const Bytes second = {0x02, 0x42};
    Bytes untimed = RecordingHeader{RecordingSource::Port, "Tessary", 0}.Encode();
    untimed.insert(untimed.end(), first.begin(), first.end());
    untimed.insert(untimed.end(), second.begin(), second.end());
    Bytes timed = RecordingHeader{RecordingSource::SimulatedBoard, "board", 1000}.Encode();
    AppendTimedRecord(timed, 0, first);
    AppendTimedRecord(timed, 400, second);
    struct Case {
        const char* name;
        Bytes file;
        bool fast;
        std::chrono::milliseconds atLeast;
    };
    for (const Case& c : {Case{"untimed", untimed, false, 0ms}, Case{"timed", timed, false, 400ms},
                          Case{"timed --fast", timed, true, 0ms}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = m_folder / "capture.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
        std::vector<std::string> args = {"--replay", path.string()};
        if (c.fast) {
            args.emplace_back("--fast");
        }
        CDeviceProcess device(args);
        CSerialPort port;
        ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
        const auto start = std::chrono::steady_clock::now();
        StartAndAcknowledge(port);
        EXPECT_EQ(ReadBytes(port, first.size()), first);
        EXPECT_EQ(ReadBytes(port, second.size()), second);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, c.atLeast);
        if (c.atLeast == 0ms) {
            EXPECT_LT(took, 400ms) << "no wait where the file has no times or --fast drops them";
        }
    }
}

TEST_F(DeviceToolTest, ARecordingOfALaterFormatIsRefused) {
    Bytes file = RecordingHeader{RecordingSource::Port, "later", 0}.Encode();
    file[8] = 2;
    const std::filesystem::path path = m_folder / "later.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    CDeviceProcess device({"--replay", path.string()}, true);
    EXPECT_EQ(device.ReadLine(),
              "tessary-device: " + path.string() + ": a recording of format version 2; this program reads version 1");
    EXPECT_EQ(device.ReadLine(), "");
    EXPECT_EQ(device.Stop(), EXIT_FAILURE);
}

TEST_F(DeviceToolTest, TheDemoDecodesIntoReadableRows) {
    CDeviceProcess device({"--fast"});
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
    StartAndAcknowledge(port);
    CLcdController controller;
    controller.Reset();
    const auto row = [&controller](int r) {
        const auto codes = controller.VisibleRow(r);
        return std::string(codes.begin(), codes.end());
    };
    // The clock between the clock face and the bell, after the round's show of about nine seconds.
    const std::regex clock(std::string("\x05   [0-2][0-9]:[0-5][0-9]:[0-5][0-9]   ") + '\0');
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!(row(0) == "  Tessary demo  " && std::regex_match(row(1), clock)) &&
           std::chrono::steady_clock::now() < deadline) {
        const bool eightBit = controller.IsEightBitInterface();
        const Bytes frame = ReadBytes(port, CBusFrameDecoder::FrameSize(eightBit), 100ms);
        if (frame.size() == CBusFrameDecoder::FrameSize(eightBit)) {
            controller.Execute(CBusFrameDecoder::Decode(frame, eightBit));
            controller.RefreshVisibleRows();
        } else {
            ASSERT_TRUE(frame.empty()) << "a frame came in pieces longer than the read time-outs";
        }
    }
    EXPECT_EQ(row(0), "  Tessary demo  ");
    EXPECT_TRUE(std::regex_match(row(1), clock)) << row(1);
    EXPECT_TRUE(controller.IsDisplayOn());
}

TEST_F(DeviceToolTest, AComNameLinkLastsAsLongAsTheDevice) {
    const std::filesystem::path link = m_folder / "tessary" / "ports" / "com5";
    {
        CDeviceProcess device({"--as", "Com5", "--fast"});
        const std::string path = device.ReadLine();
        EXPECT_EQ(device.ReadLine(), "linked as Com5: " + link.string());
        struct stat info {};
        ASSERT_EQ(stat(link.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700U);
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);
        CSerialPort port;
        ASSERT_EQ(port.Open(u"COM5"), SerialOpenResult::Opened);
        StartAndAcknowledge(port);
        port.Close();
        EXPECT_EQ(device.Stop(), 0);
    }
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

// Ways the device can end on its own terms: each one takes the link and its note away.
TEST_F(DeviceToolTest, TheLinkGoesWithEveryEndingTheDeviceSees) {
    const std::filesystem::path ports = m_folder / "tessary" / "ports";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        CDeviceProcess device({"--as", "Com5"});
        device.ReadLine();
        ASSERT_EQ(device.ReadLine(), "linked as Com5: " + (ports / "com5").string());
        EXPECT_TRUE(std::filesystem::exists(ports / ".com5.device"));
        EXPECT_EQ(device.Stop(signal), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(ports / "com5"));
        EXPECT_FALSE(std::filesystem::exists(ports / ".com5.device"));
    }
}

class PortLinkReplaceTest : public DeviceToolTest {
protected:
    void SetUp() override {
        DeviceToolTest::SetUp();
        m_ports = m_folder / "tessary" / "ports";
        std::filesystem::create_directories(m_ports);
        std::filesystem::permissions(m_ports, std::filesystem::perms::owner_all);
    }
    std::filesystem::path m_ports;
};

// A device killed outright cannot clean up; the next one takes its place, even once the old
// terminal's number belongs to another terminal.
TEST_F(PortLinkReplaceTest, ALinkLeftByADeviceThatHasGoneIsReplaced) {
    std::string oldPath;
    {
        CDeviceProcess killed({"--as", "Com6"});
        oldPath = killed.ReadLine();
        ASSERT_FALSE(oldPath.empty());
        killed.Stop(SIGKILL);
    }
    ASSERT_TRUE(std::filesystem::is_symlink(m_ports / "com6")); // left behind
    CDeviceProcess next({"--as", "Com6"});
    const std::string path = next.ReadLine();
    ASSERT_EQ(next.ReadLine(), "linked as Com6: " + (m_ports / "com6").string());
    EXPECT_EQ(std::filesystem::read_symlink(m_ports / "com6").string(), path);

    // The same, where the number now names a live terminal of another program.
    next.Stop(SIGKILL);
    int master = -1, terminal = -1;
    std::array<char, 128> name{};
    ASSERT_EQ(openpty(&master, &terminal, name.data(), nullptr, nullptr), 0);
    std::filesystem::remove(m_ports / "com6");
    std::filesystem::create_symlink(name.data(), m_ports / "com6");
    std::ofstream(m_ports / ".com6.device") << "999999999 " << name.data() << "\n";
    CDeviceProcess third({"--as", "Com6"});
    const std::string thirdPath = third.ReadLine();
    EXPECT_EQ(third.ReadLine(), "linked as Com6: " + (m_ports / "com6").string());
    EXPECT_EQ(std::filesystem::read_symlink(m_ports / "com6").string(), thirdPath);
    close(master);
    close(terminal);
}

struct KeptLink {
    const char* what;
    std::string target;
    const char* says;
};

TEST_F(PortLinkReplaceTest, ALinkTheDeviceDidNotMakeIsLeftAloneAndTheDeviceDoesNotStart) {
    const KeptLink cases[] = {
        {"a link to an adapter", "/dev/null", "did not make"},
        {"a link to an adapter that is unplugged", "/dev/serial/by-id/usb-Unplugged-if00-port0", "did not make"},
        {"a link to a live terminal", "/dev/tty", "did not make"},
    };
    for (const KeptLink& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_symlink(c.target, m_ports / "com3");
        CDeviceProcess device({"--as", "Com3"}, true);
        const std::string said = device.ReadLine();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(device.Stop(), EXIT_FAILURE);
        EXPECT_EQ(std::filesystem::read_symlink(m_ports / "com3").string(), c.target);
        std::filesystem::remove(m_ports / "com3");
    }
}

TEST_F(PortLinkReplaceTest, ARunningDevicesLinkIsNotTakenFromIt) {
    CDeviceProcess first({"--as", "Com7"});
    const std::string path = first.ReadLine();
    ASSERT_FALSE(path.empty());
    CDeviceProcess second({"--as", "Com7"}, true);
    EXPECT_NE(second.ReadLine().find("still running"), std::string::npos);
    EXPECT_EQ(second.Stop(), EXIT_FAILURE);
    EXPECT_EQ(std::filesystem::read_symlink(m_ports / "com7").string(), path);
    CSerialPort port;
    EXPECT_EQ(port.Open(u"Com7"), SerialOpenResult::Opened);
}

TEST_F(PortLinkReplaceTest, ALinkToAPseudoTerminalThatHasGoneIsReplaced) {
    std::filesystem::create_symlink("/dev/pts/987654", m_ports / "com8");
    CDeviceProcess device({"--as", "Com8"});
    const std::string path = device.ReadLine();
    EXPECT_EQ(device.ReadLine(), "linked as Com8: " + (m_ports / "com8").string());
    EXPECT_EQ(std::filesystem::read_symlink(m_ports / "com8").string(), path);
}

// A usage error is one line that says what is wrong, and exit status 2; no terminal is offered.
TEST_F(DeviceToolTest, AUsageErrorIsOneLineAndExitStatus2) {
    const std::string script = WriteScript("data 1\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--as", "Com0"}, "tessary-device: --as: not a COM name from Com1 to Com256: Com0 (see --help)"},
        {{"--bogus"}, "tessary-device: --bogus: unknown option (see --help)"},
        {{"host.txt"}, "tessary-device: host.txt: unexpected argument (see --help)"},
        {{"--script"}, "tessary-device: --script: needs a value (see --help)"},
        {{"--script", script, "--replay", script},
         "tessary-device: --script and --replay: give one of them (see --help)"},
    };
    for (const auto& [args, said] : cases) {
        SCOPED_TRACE(said);
        CDeviceProcess device(args, true);
        EXPECT_EQ(device.ReadLine(), said);
        EXPECT_EQ(device.ReadLine(), "") << "one line, not the whole help";
        EXPECT_EQ(device.Stop(), 2);
    }
}

// A script or file the device cannot play ends it with status 1 and names the line and what is wrong.
TEST_F(DeviceToolTest, AScriptErrorNamesTheLineAndWhatIsWrongWithIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"instruction 0x300\n", "line 1: value out of range: 0x300 (instruction takes 0 to 255)"},
        {"data 1\nnibble 16\n", "line 2: value out of range: 16 (nibble takes 0 to 15)"},
        {"pause 99999999999\n", "line 1: value out of range: 99999999999 (pause takes milliseconds, 0 to 4294967295)"},
        {"# init\n\ninstrucion 0x38\n",
         "line 3: unknown word \"instrucion\" (one of instruction, data, text, read, readdata, nibble, pause)"},
        {"data\n", "line 1: data needs a value (data takes 0 to 255)"},
        {"read 0x1G\n", "line 1: not a number: 0x1G (read takes 0 to 255)"},
        {"text \"open\n", "line 1: text needs one \"...\" (escapes: \\\" \\\\ \\xNN): \"open"},
    };
    for (const auto& [text, said] : cases) {
        SCOPED_TRACE(text);
        const std::string script = WriteScript(text);
        CDeviceProcess device({"--script", script}, true);
        EXPECT_EQ(device.ReadLine(), "tessary-device: " + script + ": " + said);
        EXPECT_EQ(device.ReadLine(), "") << "no terminal was offered";
        EXPECT_EQ(device.Stop(), EXIT_FAILURE);
    }
    const std::string missing = (m_folder / "missing.txt").string();
    CDeviceProcess device({"--replay", missing}, true);
    EXPECT_EQ(device.ReadLine(), "tessary-device: cannot read " + missing + ": No such file or directory");
    EXPECT_EQ(device.ReadLine(), "");
    EXPECT_EQ(device.Stop(), EXIT_FAILURE);
}

// "# starts a comment", after a transfer too; a '#' inside a text is a character.
TEST_F(DeviceToolTest, ACommentMayFollowATransfer) {
    CDeviceProcess device(
        {"--fast", "--script",
         WriteScript("# a host\ninstruction 0x38   # 8 bits, 2 lines\ntext \"#1\" # the hash is text\n"
                     "read 0x02#no space before it\n")});
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
    StartAndAcknowledge(port);
    const Bytes frames = {0x00, 0x38, 0x02, '#', 0x02, '1', 0x01, 0x02};
    EXPECT_EQ(ReadBytes(port, frames.size()), frames);
}

} // namespace

namespace {

// The timed link: the device grants a request, and after the timed start sends the scenario as
// timed-link frames, identity first, each transfer with its time; --lose drops one and says so.
class TimedDeviceTest : public DeviceToolTest, public ITimedLinkSink {
protected:
    void OnTransfer(const TimedTransfer& transfer, bool fourBit) override {
        m_transfers.push_back(transfer);
        m_fourBit.push_back(fourBit);
    }
    void OnIdentity(const TimedLinkIdentity& identity) override { m_identity = identity; }
    void OnLoss(const TimedLinkLoss& loss) override { m_losses.push_back(loss); }
    void OnFramesLost(std::uint32_t frames) override { m_framesLost += frames; }

    static void WriteAll(CSerialPort& port, const Bytes& bytes) {
        for (const std::uint8_t byte : bytes) {
            ASSERT_EQ(port.WriteByte(byte), 1U);
        }
    }
    static void AskAndStart(CSerialPort& port) {
        port.PurgeReceive();
        const Bytes request = {0xF6, 0x54, 0x4C, 0x01, 0x01};
        WriteAll(port, request);
        ASSERT_EQ(ReadBytes(port, 5), (Bytes{0xF6, 0x54, 0x4C, 0x01, 0x01}));
        const Bytes start = {0xF7, 0xF7, 0xF7};
        WriteAll(port, start);
    }
    // Feeds the decoder until count transfers and losses came, or the time is up.
    void ReadUntil(CSerialPort& port, std::size_t count) {
        CTimedLinkDecoder decoder(*this);
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (m_transfers.size() + m_losses.size() < count && std::chrono::steady_clock::now() < deadline) {
            Bytes chunk(256);
            chunk.resize(port.Read(chunk));
            decoder.Feed(chunk);
        }
    }

    std::vector<TimedTransfer> m_transfers;
    std::vector<bool> m_fourBit;
    std::optional<TimedLinkIdentity> m_identity;
    std::vector<TimedLinkLoss> m_losses;
    std::uint32_t m_framesLost = 0;
};

TEST_F(TimedDeviceTest, AGrantedRequestBringsTheScenarioWithTimesAndTheIdentity) {
    CDeviceProcess device({"--script", WriteScript("nibble 3\nnibble 2\ninstruction 0x28\npause 50\n"
                                                   "data 0x41\nread 0x01\n")});
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
    AskAndStart(port);
    ReadUntil(port, 5);
    ASSERT_TRUE(m_identity.has_value());
    EXPECT_EQ(m_identity->width, 1);
    const std::vector<BusTransfer> expected = {
        {false, false, 0x30}, {false, false, 0x20}, {false, false, 0x28}, {true, false, 0x41}, {false, true, 0x01}};
    ASSERT_EQ(m_transfers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_transfers[i].transfer, expected[i]);
        ASSERT_TRUE(m_transfers[i].timeNs.has_value());
    }
    EXPECT_EQ(m_fourBit, (std::vector<bool>{false, false, true, true, true}));
    // The pause of 50 ms lies between the third transfer and the fourth.
    EXPECT_GE(*m_transfers[3].timeNs - *m_transfers[2].timeNs, 50'000'000U);
    EXPECT_LE(*m_transfers[2].timeNs, *m_transfers[3].timeNs);
    EXPECT_TRUE(m_losses.empty());
    EXPECT_EQ(m_framesLost, 0U);
    // A later 0xF5 is the default protocol again.
    StartAndAcknowledge(port);
    EXPECT_EQ(ReadBytes(port, 2), (Bytes{0x00, 0x30}));
}

TEST_F(TimedDeviceTest, ALostTransferIsReportedAndTheStreamGoesOn) {
    CDeviceProcess device(
        {"--fast", "--lose", "2", "--script", WriteScript("instruction 0x38\ndata 0x41\ndata 0x42\n")});
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
    AskAndStart(port);
    ReadUntil(port, 3);
    ASSERT_EQ(m_losses.size(), 1U);
    EXPECT_EQ(m_losses[0].transfers, 1U);
    ASSERT_EQ(m_transfers.size(), 2U);
    EXPECT_EQ(m_transfers[0].transfer, (BusTransfer{false, false, 0x38}));
    EXPECT_EQ(m_transfers[1].transfer, (BusTransfer{true, false, 0x42}));
}

TEST_F(TimedDeviceTest, WithoutARequestTheDeviceSpeaksTheDefaultProtocolAndIgnoresAStrayTimedStart) {
    CDeviceProcess device({"--fast", "--script", WriteScript("instruction 0x38\n")});
    CSerialPort port;
    ASSERT_EQ(port.Open(Wide(device.ReadLine())), SerialOpenResult::Opened);
    const Bytes stray = {0xF7, 0xF7, 0xF7, 0x54, 0x4C};
    WriteAll(port, stray);
    EXPECT_EQ(ReadBytes(port, 1, 200ms), Bytes{});
    StartAndAcknowledge(port);
    EXPECT_EQ(ReadBytes(port, 2), (Bytes{0x00, 0x38}));
}

} // namespace
