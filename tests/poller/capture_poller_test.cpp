// The poller against a real serial port on a pseudo-terminal; the test plays the capture device
// on the master side and a recording window stands in for the dialog.
#include "link/capture_poller.h"
#include "tests/support/null_capture_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

class RecordingWindow final : public tessary_test::CNullCaptureWindow {
public:
    void InvalidateWindow() override { ++invalidations; }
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
        if (text == u"Connected.") {
            EXPECT_EQ(running.count(CCapturePoller::kTimerId), 0u) << "no tick may run behind this box";
        }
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
    // Ticks are bounded: a slow machine needs more of them to drain what waits.
    void TickUntilIdle() {
        for (std::size_t before = window.log.size() + 1; before != window.log.size();) {
            before = window.log.size();
            poller.Tick();
        }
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
    EXPECT_EQ(Line1(0, 1), "A");
    EXPECT_EQ(window.log, u"0: 02, 1: 41\r\n") << "the odd byte waits for the rest of its frame";
    DeviceSends({'B'});
    poller.Tick();
    EXPECT_EQ(Line1(0, 2), "AB");
}

TEST_F(PollerTest, FourBitTickWaitsForAWholeFrame) {
    Connect();
    DeviceSends(Concat({Ir(0x28), {0x02, 0x40, 0x02}}));
    poller.Tick(); // the function set switches to 4-bit; 3 bytes of the next frame wait
    EXPECT_FALSE(controller.IsEightBitInterface());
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

// After a repeated start the device's answer 0x5F comes first and is dropped; any other first
// byte begins a frame, and only the first byte is looked at.
struct RepeatedStartCase {
    const char* name;
    std::vector<std::uint8_t> sent;
    std::u16string log;
    std::string line1;
};

class RepeatedStartTest : public PollerTest, public ::testing::WithParamInterface<RepeatedStartCase> {};

TEST_P(RepeatedStartTest, EndsOnTheRightScreen) {
    Connect();
    DeviceSends(Concat({Ir(0x0C), Dr('X')}));
    poller.Tick();
    poller.Stop();
    poller.Begin();
    EXPECT_TRUE(window.running.count(CCapturePoller::kTimerId)) << "no acknowledgement is awaited";
    DeviceSends(GetParam().sent);
    poller.Tick();
    poller.Tick();
    EXPECT_EQ(window.messages.size(), 1u) << "no second \"Connected.\"";
    EXPECT_EQ(window.log.substr(28), GetParam().log);
    EXPECT_EQ(Line1(0, 3), GetParam().line1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatedStartTest,
    ::testing::Values(RepeatedStartCase{"AnswerThenFrames", Concat({{0x5F}, Ir(0x0C), Dr('B'), Dr('C')}),
                                        u"0: 00, 1: 0C\r\n0: 02, 1: 42\r\n0: 02, 1: 43\r\n", "BC "},
                      RepeatedStartCase{"AnswerAlone", {0x5F}, u"", "   "},
                      RepeatedStartCase{"NoAnswerFirstByteBeginsAFrame", Concat({Ir(0x0C), Dr('D')}),
                                        u"0: 00, 1: 0C\r\n0: 02, 1: 44\r\n", "D  "},
                      RepeatedStartCase{"OnlyTheFirstByteIsTheAnswer",
                                        Concat({{0x5F}, Ir(0x0C), {0x5F, 0x5F}, Dr('E')}),
                                        u"0: 00, 1: 0C\r\n0: 5F, 1: 5F\r\n0: 02, 1: 45\r\n", "E  "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PollerTest, AnswerArrivingInALaterTickIsStillDropped) {
    Connect();
    poller.Begin();
    poller.Tick(); // nothing yet
    DeviceSends(Concat({{0x5F}, Ir(0x0C), Dr('F')}));
    poller.Tick();
    EXPECT_EQ(window.log, u"0: 00, 1: 0C\r\n0: 02, 1: 46\r\n");
}

TEST_F(PollerTest, BeginWhileDrainingDropsAPartialFrameHeldByThePoller) {
    Connect();
    DeviceSends(Concat({Dr('A'), {0x02}}));
    poller.Tick();
    ASSERT_EQ(port.BytesWaiting(), 0u) << "the odd byte was read and is held by the poller";
    poller.Begin();
    DeviceSends(Concat({{0x5F}, Dr('Z')}));
    poller.Tick();
    EXPECT_EQ(window.log.substr(14), u"0: 02, 1: 5A\r\n") << "the held byte went with the purge";
    EXPECT_EQ(Line1(0, 1), "Z");
}

TEST_F(PollerTest, WriteFailureComplainsAfterThePurgeAndTouchesNothingElse) {
    Connect();
    DeviceSends(Concat({Ir(0x0C), Dr('W'), {0x02}}));
    poller.Tick();
    // The device stops reading: once the terminal's output is full the start byte cannot go out.
    fcntl(m_slave, F_SETFL, fcntl(m_slave, F_GETFL) | O_NONBLOCK);
    const std::array<std::uint8_t, 256> filler{};
    // The terminal moves bytes between its buffers on its own time: fill until a pause frees nothing.
    for (bool wrote = true; wrote;) {
        wrote = false;
        for (std::size_t size = filler.size(); size > 0; size /= 2) {
            while (write(m_slave, filler.data(), size) > 0) {
                wrote = true;
            }
        }
        usleep(20000);
    }
    DeviceSends({0x41});
    const int invalidations = window.invalidations;
    poller.Begin();
    EXPECT_EQ(window.messages.back(), u"Write to port failed.");
    EXPECT_EQ(port.BytesWaiting(), 0u) << "the receive queue was purged all the same";
    EXPECT_TRUE(window.running.count(CCapturePoller::kTimerId)) << "the running timer keeps running";
    EXPECT_TRUE(controller.IsDisplayOn()) << "the controller is not reset";
    EXPECT_EQ(window.invalidations, invalidations) << "the panel is not redrawn";
    DeviceSends(Dr('V'));
    poller.Tick();
    EXPECT_EQ(Line1(0, 2), "WV") << "the partial frame held before went with the purge";
}

TEST_F(PollerTest, FourBitToEightBitInsideOneDrain) {
    Connect();
    // 4 bits wide, then a function set sent as two nibbles makes it 8 bits wide again: the frames
    // after it in the same drain are 2 bytes long.
    DeviceSends(Ir(0x28));
    poller.Tick();
    ASSERT_FALSE(controller.IsEightBitInterface());
    DeviceSends(Concat({{0x00, 0x30, 0x00, 0x80}, Ir(0x0C), Dr('8'), Dr('!')}));
    poller.Tick();
    EXPECT_TRUE(controller.IsEightBitInterface());
    EXPECT_EQ(Line1(0, 2), "8!");
    EXPECT_EQ(window.log.substr(14), u"0: 00, 1: 30 2: 00, 3: 80\r\n0: 00, 1: 0C\r\n0: 02, 1: 38\r\n0: 02, 1: 21\r\n");
}

// Every frame is as long as the controller's DL says when it is read, whatever the bytes: reads,
// data and other instructions that look like a function set included.
TEST_F(PollerTest, EveryFrameIsSizedByTheControllersWidthOfTheMoment) {
    Connect();
    std::vector<std::uint8_t> stream;
    std::uint32_t seed = 17;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245U + 12345U;
        const auto byte = static_cast<std::uint8_t>(seed >> 16U);
        // Control bytes stay small often enough that instruction writes, function sets among them, are common.
        stream.push_back(i % 2 == 0 && (seed & 0x100U) != 0 ? static_cast<std::uint8_t>(byte & 0x03U) : byte);
    }
    CLcdController reference;
    reference.Reset();
    std::u16string expected;
    int widthChanges = 0;
    std::size_t offset = 0;
    for (bool eightBit = true;; eightBit = reference.IsEightBitInterface()) {
        const std::size_t size = CBusFrameDecoder::FrameSize(eightBit);
        if (offset + size > stream.size()) {
            break;
        }
        const auto frame = std::span(stream).subspan(offset, size);
        expected += CBusFrameDecoder::FormatLogLine(frame, eightBit).View();
        reference.Execute(CBusFrameDecoder::Decode(frame, eightBit));
        widthChanges += reference.IsEightBitInterface() != eightBit ? 1 : 0;
        offset += size;
    }
    ASSERT_GT(widthChanges, 20) << "the stream must change the width often";
    for (std::size_t at = 0; at < stream.size(); at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, stream.size() - at);
        DeviceSends({stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)});
        TickUntilIdle();
    }
    EXPECT_EQ(window.log, expected);
    EXPECT_EQ(controller.IsEightBitInterface(), reference.IsEightBitInterface());
}

TEST_F(PollerTest, TicksAreBoundedAndTheNextOneCarriesOn) {
    Connect();
    std::vector<std::uint8_t> backlog;
    for (int i = 0; i < 100; ++i) {
        const auto frame = Dr(static_cast<std::uint8_t>('0' + i % 10));
        backlog.insert(backlog.end(), frame.begin(), frame.end());
    }
    DeviceSends(backlog);
    poller.SetTickBudget(std::chrono::nanoseconds(0)); // the budget is spent at the first clock check
    const auto lines = [this] { return std::count(window.log.begin(), window.log.end(), u'\n'); };
    for (std::size_t tick = 1; tick <= 6; ++tick) {
        poller.Tick();
        EXPECT_EQ(static_cast<std::size_t>(lines()), tick * CCapturePoller::kFramesPerClockCheck) << "tick " << tick;
    }
    poller.Tick();
    EXPECT_EQ(lines(), 100);
    EXPECT_EQ(window.log.substr(window.log.size() - 14), u"0: 02, 1: 39\r\n");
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
        TickUntilIdle();
    }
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

// Sinks see each capture start and every whole frame with the width it was read at, after
// the classic controller executed it; a frame still incomplete reaches nobody.
class RecordingListener final : public ITransferSink {
public:
    explicit RecordingListener(const CLcdController& controller) : m_controller(controller) {}
    void OnCaptureBegin() override { events.emplace_back("begin"); }
    void OnTransfer(std::span<const std::uint8_t> frame, bool eightBit, const TimedTransfer& timed) override {
        const BusTransfer& t = timed.transfer;
        events.push_back(std::to_string(frame.size()) + (eightBit ? " 8" : " 4") + (t.rs ? " dr " : " ir ") +
                         std::to_string(t.value) + " ac " + std::to_string(m_controller.AddressCounter()));
    }
    std::vector<std::string> events;

private:
    const CLcdController& m_controller;
};

TEST_F(PollerTest, ListenersFollowBeginAndEveryWholeFrameAfterTheController) {
    RecordingListener listener(controller);
    poller.AddSink(listener);
    Connect();
    DeviceSends(Concat({Ir(0x28), {0x02, 0x40, 0x02, 0x10}, {0x02, 0x50}}));
    poller.Tick();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "2 8 ir 40 ac 0", "4 4 dr 65 ac 1"}))
        << "the last two bytes are half a 4-bit frame and wait";
}
