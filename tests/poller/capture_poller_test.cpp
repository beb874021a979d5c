// The poller against a real serial port on a pseudo-terminal; the test plays the capture device
// on the master side and a recording window stands in for the dialog.
#include "link/capture_poller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

class RecordingWindow final : public ICaptureWindow {
public:
    void InvalidateWindow() override { ++invalidations; }
    void SetPictureImage(int, const platform::DibImage&) override {}
    void SetTimer(int id, int) override {
        running.insert(id);
        events.push_back("set " + std::to_string(id));
    }
    void KillTimer(int id) override {
        running.erase(id);
        events.push_back("kill " + std::to_string(id));
    }
    void ShowMessage(std::u16string_view text) override {
        messages.emplace_back(text);
        events.push_back("box");
        EXPECT_EQ(running.count(CCapturePoller::kTimerId), 0u) << "no tick may run behind a box";
    }
    void UpdateData(bool save) override {
        EXPECT_FALSE(save);
        ++exchanges;
    }
    void AppendFrameLog(std::u16string_view line) override { log += line; }

    std::set<int> running;
    std::vector<std::string> events;
    std::vector<std::u16string> messages;
    std::u16string log;
    int invalidations = 0;
    int exchanges = 0;
};

class PollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::array<char, 128> name{};
        ASSERT_EQ(openpty(&m_master, &m_slave, name.data(), nullptr, nullptr), 0);
        m_path = name.data();
        renderer.LoadImages();
    }
    void TearDown() override {
        port.Close();
        if (m_master >= 0)
            close(m_master);
        close(m_slave);
    }

    void OpenPort() {
        const std::u16string path(m_path.begin(), m_path.end());
        ASSERT_EQ(port.Open(path), SerialOpenResult::Opened);
    }
    void DeviceSends(std::vector<std::uint8_t> bytes) {
        const std::size_t expected = port.BytesWaiting() + bytes.size();
        ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Let the line discipline hand them over before the poller looks.
        for (int i = 0; i < 100 && port.BytesWaiting() < expected; ++i)
            usleep(1000);
    }
    std::vector<std::uint8_t> DeviceReceives() {
        std::vector<std::uint8_t> bytes;
        pollfd p{m_master, POLLIN, 0};
        while (poll(&p, 1, 100) == 1 && (p.revents & POLLIN)) {
            std::array<std::uint8_t, 64> chunk{};
            const ssize_t n = read(m_master, chunk.data(), chunk.size());
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        }
        return bytes;
    }
    // Begin, then the device acknowledges and the handshake tick runs.
    void Connect() {
        OpenPort();
        poller.Begin();
        DeviceSends({CCapturePoller::kAcknowledgeByte});
        poller.Tick();
        ASSERT_TRUE(poller.IsHandshakeDone());
    }
    std::string Row(int r) const {
        const auto row = controller.VisibleRow(r);
        return {row.begin(), row.end()};
    }
    std::string Line1(int from, int count) const {
        const auto line = controller.DdramLine(0);
        return {line.begin() + from, line.begin() + from + count};
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    RecordingWindow window;
    CSerialPort port;
    CLcdController controller;
    CPanelRenderer renderer{controller, window};
    CCapturePoller poller{port, controller, renderer, window};
};

// Instruction and data writes as 8-bit frames.
std::vector<std::uint8_t> Ir(std::uint8_t v) {
    return {0x00, v};
}
std::vector<std::uint8_t> Dr(std::uint8_t v) {
    return {0x02, v};
}
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(PollerTest, BeginWithoutAnOpenPortOnlyComplains) {
    controller.Execute({false, false, 0x0C});
    poller.Begin();
    EXPECT_EQ(window.messages, std::vector<std::u16string>{u"Open port first"});
    EXPECT_TRUE(window.running.empty());
    EXPECT_TRUE(controller.IsDisplayOn()) << "the controller is not reset";
}

TEST_F(PollerTest, BeginPurgesSendsStartByteResetsAndBlanks) {
    OpenPort();
    DeviceSends({0x11, 0x22, 0x33});
    controller.Execute({false, false, 0x0C});
    poller.Begin();
    EXPECT_EQ(port.BytesWaiting(), 0u) << "earlier bytes are purged";
    EXPECT_EQ(DeviceReceives(), std::vector<std::uint8_t>{0xF5});
    EXPECT_EQ(window.running, std::set<int>{102});
    EXPECT_FALSE(controller.IsDisplayOn());
    EXPECT_TRUE(controller.IsEightBitInterface());
    EXPECT_TRUE(window.messages.empty());
    EXPECT_GE(window.invalidations, 1);
}

TEST_F(PollerTest, HandshakeDropsOneByteATickThenConnectsWithTheTimerStoppedAroundTheBox) {
    OpenPort();
    poller.Begin();
    DeviceSends(Concat({{0x41, 0x42, 0x5F}, Ir(0x0C), Dr('H')}));
    poller.Tick();
    poller.Tick();
    EXPECT_FALSE(poller.IsHandshakeDone());
    EXPECT_TRUE(window.messages.empty());
    window.events.clear();
    poller.Tick();
    EXPECT_TRUE(poller.IsHandshakeDone());
    EXPECT_EQ(window.messages, std::vector<std::u16string>{u"Connected."});
    EXPECT_EQ(window.events, (std::vector<std::string>{"kill 102", "box", "set 102"}));
    EXPECT_EQ(port.BytesWaiting(), 4u) << "frames wait behind the box";
    EXPECT_TRUE(window.log.empty());

    poller.Tick();
    EXPECT_EQ(port.BytesWaiting(), 0u);
    EXPECT_TRUE(controller.IsDisplayOn());
    EXPECT_EQ(Row(0).substr(0, 1), "H");
    EXPECT_EQ(window.log, u"0: 00, 1: 0C\r\n0: 02, 1: 48\r\n");
    EXPECT_EQ(window.exchanges, 2) << "one data exchange per frame";
}

TEST_F(PollerTest, EightBitTickLeavesTheOddByteForLater) {
    Connect();
    DeviceSends(Concat({Dr('A'), {0x02}}));
    poller.Tick();
    EXPECT_EQ(port.BytesWaiting(), 1u);
    EXPECT_EQ(Line1(0, 1), "A");
    DeviceSends({'B'});
    poller.Tick();
    EXPECT_EQ(Line1(0, 2), "AB");
}

TEST_F(PollerTest, FourBitTickWaitsForAWholeFrame) {
    Connect();
    DeviceSends(Concat({Ir(0x28), {0x02, 0x40, 0x02}}));
    poller.Tick(); // the function set switches to 4-bit; 3 bytes of the next frame wait
    EXPECT_FALSE(controller.IsEightBitInterface());
    EXPECT_EQ(port.BytesWaiting(), 3u) << "no partial frame is read";
    EXPECT_EQ(window.log, u"0: 00, 1: 28\r\n");
    DeviceSends({0x10});
    poller.Tick();
    EXPECT_EQ(Line1(0, 1), "A");
    EXPECT_EQ(window.log, u"0: 00, 1: 28\r\n0: 02, 1: 40 2: 02, 3: 10\r\n");
}

TEST_F(PollerTest, ReadsAreLoggedAndRenderedButChangeNothing) {
    Connect();
    DeviceSends(Concat({Ir(0x0C), Dr('Q'), {0x01, 0x41, 0x03, 0x41}}));
    poller.Tick();
    EXPECT_EQ(controller.AddressCounter(), 1);
    EXPECT_EQ(Line1(0, 2), "Q ");
    EXPECT_EQ(window.log, u"0: 00, 1: 0C\r\n0: 02, 1: 51\r\n0: 01, 1: 41\r\n0: 03, 1: 41\r\n");
}

TEST_F(PollerTest, SecondBeginTakesTheAcknowledgementAsFrameData) {
    Connect();
    poller.Stop();
    EXPECT_TRUE(window.running.empty());
    poller.Begin();
    // The device's answer to the repeated start byte opens a frame: as a control byte it is a
    // data read, which changes nothing; the frame after it is in step.
    DeviceSends(Concat({{0x5F, 0x42}, Dr('B')}));
    poller.Tick();
    EXPECT_EQ(window.messages.size(), 1u) << "no second \"Connected.\"";
    EXPECT_EQ(window.log, u"0: 5F, 1: 42\r\n0: 02, 1: 42\r\n");
    EXPECT_EQ(Line1(0, 2), "B ");
    EXPECT_EQ(controller.AddressCounter(), 1);
}

TEST_F(PollerTest, BeginWhileDrainingDropsAHeldPartialFrame) {
    Connect();
    DeviceSends({0x02});
    poller.Tick();
    poller.Begin();
    DeviceSends(Dr('Z'));
    poller.Tick();
    EXPECT_EQ(Line1(0, 1), "Z") << "the purge started the stream afresh";
}

TEST_F(PollerTest, LineRateBurstIsExecutedInOrder) {
    Connect();
    std::vector<std::uint8_t> burst = Concat({Ir(0x38), Ir(0x0C), Ir(0x06)});
    for (int i = 0; i < 3000; ++i) {
        const auto frame = Concat({Ir(0x80), Dr(static_cast<std::uint8_t>('0' + i % 10))});
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    for (std::size_t at = 0; at < burst.size(); at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, burst.size() - at);
        DeviceSends({burst.begin() + static_cast<long>(at), burst.begin() + static_cast<long>(at + n)});
        poller.Tick();
    }
    poller.Tick();
    EXPECT_EQ(port.BytesWaiting(), 0u);
    EXPECT_EQ(Row(0).substr(0, 2), "9 ");
    EXPECT_EQ(window.log.size(), 14u * (3 + 2 * 3000));
}

TEST_F(PollerTest, VanishedDeviceEndsTheDrainQuietly) {
    Connect();
    DeviceSends({0x02});
    close(m_master);
    m_master = -1;
    poller.Tick();
    poller.Tick();
    EXPECT_EQ(window.log, u"");
    EXPECT_EQ(window.messages.size(), 1u);
}

} // namespace

// Listeners see each capture start and every whole frame with the width it was read at, after
// the classic controller executed it; a frame still incomplete reaches nobody.
class RecordingListener final : public IFrameListener {
public:
    explicit RecordingListener(const CLcdController& controller) : m_controller(controller) {}
    void OnCaptureBegin() override { events.emplace_back("begin"); }
    void OnFrame(std::span<const std::uint8_t> frame, bool eightBit, const BusTransfer& t) override {
        events.push_back(std::to_string(frame.size()) + (eightBit ? " 8" : " 4") + (t.rs ? " dr " : " ir ") +
                         std::to_string(t.value) + " ac " + std::to_string(m_controller.AddressCounter()));
    }
    std::vector<std::string> events;

private:
    const CLcdController& m_controller;
};

TEST_F(PollerTest, ListenersFollowBeginAndEveryWholeFrameAfterTheController) {
    RecordingListener listener(controller);
    poller.AddFrameListener(listener);
    Connect();
    DeviceSends(Concat({Ir(0x28), {0x02, 0x40, 0x02, 0x10}, {0x02, 0x50}}));
    poller.Tick();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "2 8 ir 40 ac 0", "4 4 dr 65 ac 1"}))
        << "the last two bytes are half a 4-bit frame and wait";
}
