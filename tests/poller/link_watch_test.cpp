// The link watch on a real pseudo-terminal: the test plays the device on the master side, keeps
// the watch's clock in its hand, and notes what the watch tells the window.
#include "link/link_watch.h"
#include "tests/support/null_capture_window.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the watch told: the caption's words and the reason, one entry a change.
class StatusLog final : public ILinkStatusListener {
public:
    void OnLinkStatus(std::u16string_view status, const std::string& reason) override {
        entries.push_back({std::u16string(status), reason});
    }
    struct Entry {
        std::u16string status;
        std::string reason;
    };
    std::vector<Entry> entries;
};

class LinkWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::array<char, 128> name{};
        ASSERT_EQ(openpty(&m_master, &m_slave, name.data(), nullptr, nullptr), 0);
        m_path = name.data();
        ASSERT_EQ(port.Open(std::u16string(m_path.begin(), m_path.end())), SerialOpenResult::Opened);
    }
    void TearDown() override {
        port.Close();
        if (m_master >= 0) {
            close(m_master);
        }
        close(m_slave);
    }
    void DeviceSends(std::uint8_t byte) {
        const std::uint32_t before = port.BytesWaiting();
        ASSERT_EQ(write(m_master, &byte, 1), 1);
        for (int i = 0; i < 1000 && port.BytesWaiting() == before; ++i) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // The device's end of the line closes, as when its program is killed.
    void DeviceVanishes() {
        close(m_master);
        m_master = -1;
    }
    // Checks until the watch reports what is asked (the port's reader ends a moment after the line).
    void CheckUntil(CLinkWatch::Trouble trouble) {
        for (int i = 0; i < 2000 && watch.Current() != trouble; ++i) {
            watch.Check(CLinkWatch::Clock::now());
            std::this_thread::sleep_for(1ms);
        }
    }
    std::u16string LastStatus() const { return log.entries.empty() ? u"" : log.entries.back().status; }

    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    tessary_test::CNullCaptureWindow window;
    CSerialPort port;
    CLcdController controller;
    CPanelRenderer renderer{controller, window};
    CCapturePoller poller{port, controller, renderer, window};
    StatusLog log;
    CLinkWatch watch{port, poller, log};
};

TEST_F(LinkWatchTest, AStartWithoutAnswerIsToldAfterTheWaitAndClearedByTheAnswer) {
    poller.Begin();
    const auto started = *poller.AnswerAwaitedSince();
    watch.Check(started + CLinkWatch::kAnswerWait - 1ms);
    EXPECT_TRUE(log.entries.empty()) << "a device has its time to answer";
    watch.Check(started + CLinkWatch::kAnswerWait + 2s);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].status, u"No answer from the device");
    EXPECT_EQ(log.entries[0].reason,
              "no answer from the device on " + m_path + ": the start byte 0xF5 has had no acknowledgement for 5 s");
    watch.Check(started + 20s);
    EXPECT_EQ(log.entries.size(), 1u) << "told once";

    DeviceSends(CCapturePoller::kAcknowledgeByte);
    poller.Tick();
    ASSERT_TRUE(poller.IsHandshakeDone());
    watch.Check(started + 21s);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(LastStatus(), u"");
}

// After a repeated start any byte from the device shows it is there; a start that is not answered
// at all is told as the first one was.
TEST_F(LinkWatchTest, ARepeatedStartCountsAnyByteAsTheAnswer) {
    poller.Begin();
    DeviceSends(CCapturePoller::kAcknowledgeByte);
    poller.Tick();
    poller.Begin();
    const auto restarted = *poller.AnswerAwaitedSince();
    DeviceSends(0x00);
    poller.Tick();
    EXPECT_FALSE(poller.AnswerAwaitedSince());
    watch.Check(restarted + 10s);
    EXPECT_TRUE(log.entries.empty());

    poller.Begin();
    watch.Check(*poller.AnswerAwaitedSince() + CLinkWatch::kAnswerWait);
    EXPECT_EQ(LastStatus(), u"No answer from the device");
}

TEST_F(LinkWatchTest, ADeviceThatGoesIsToldOnceAndTheCloseClearsIt) {
    poller.Begin();
    DeviceSends(CCapturePoller::kAcknowledgeByte);
    poller.Tick();
    watch.Check(CLinkWatch::Clock::now());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(port.HasDeviceGone());

    DeviceVanishes();
    CheckUntil(CLinkWatch::Trouble::DeviceGone);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].status, u"Device gone");
    EXPECT_EQ(log.entries[0].reason, "the device on " + m_path +
                                         " has gone (unplugged, ended, or its terminal hung up); nothing more "
                                         "will come from it");
    EXPECT_TRUE(port.HasDeviceGone());
    watch.Check(CLinkWatch::Clock::now() + 1h);
    EXPECT_EQ(log.entries.size(), 1u) << "gone stays gone, and is told once";

    port.Close();
    watch.OnPortClosed();
    EXPECT_EQ(LastStatus(), u"");
    EXPECT_FALSE(port.HasDeviceGone());
}

// Bytes the device sent before it went are still the capture's: it is gone only once they are read.
TEST_F(LinkWatchTest, ADeviceIsGoneOnlyOnceItsLastBytesHaveBeenRead) {
    poller.Begin();
    DeviceSends(CCapturePoller::kAcknowledgeByte);
    DeviceSends(0x02);
    DeviceVanishes();
    std::this_thread::sleep_for(100ms);
    watch.Check(CLinkWatch::Clock::now());
    EXPECT_EQ(watch.Current(), CLinkWatch::Trouble::None);
    poller.Tick(); // the acknowledgement
    poller.Tick(); // the last byte, half a frame
    CheckUntil(CLinkWatch::Trouble::DeviceGone);
    EXPECT_EQ(watch.Current(), CLinkWatch::Trouble::DeviceGone);
}

TEST_F(LinkWatchTest, ClosingThePortEndsTheWaitForAnAnswer) {
    poller.Begin();
    const auto started = *poller.AnswerAwaitedSince();
    poller.Stop();
    port.Close();
    watch.OnPortClosed();
    ASSERT_EQ(port.Open(std::u16string(m_path.begin(), m_path.end())), SerialOpenResult::Opened);
    watch.Check(started + 1h);
    EXPECT_TRUE(log.entries.empty()) << "an open port with no start waits for nothing";
}

} // namespace
