// The poller asking for the timed link on a real pseudo-terminal: against tessary-device, which
// grants it, and against a device played by the test that never answers the request.
#include "app/transfer_log.h"
#include "link/capture_poller.h"
#include "tests/support/device_process.h"
#include "tests/support/null_capture_window.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class NoteWindow final : public tessary_test::CNullCaptureWindow {
public:
    void ShowMessage(std::u16string_view text) override { messages.emplace_back(text); }
    void ShowLinkNote(std::u16string_view note) override { notes.emplace_back(note); }
    std::vector<std::u16string> messages;
    std::vector<std::u16string> notes;
};

// What reaches the sinks: the frames as the default protocol would carry them, and the losses.
class FrameSink final : public ITransferSink {
public:
    void OnCaptureBegin() override { frames.clear(); }
    void OnTransfer(std::span<const std::uint8_t> frame, bool /*eightBit*/, const TimedTransfer& transfer) override {
        frames.insert(frames.end(), frame.begin(), frame.end());
        transfers.push_back(transfer);
    }
    void OnLoss(std::uint32_t count, std::uint64_t /*firstNs*/) override { lost += count; }
    Bytes frames;
    std::vector<TimedTransfer> transfers;
    std::uint32_t lost = 0;
};

class TimedPollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer.LoadImages();
        poller.AddSink(sink);
        poller.AddSink(log);
        poller.SetTimedLinkWanted(true);
    }
    void Open(const std::string& path) {
        ASSERT_EQ(port.Open(std::u16string(path.begin(), path.end())), SerialOpenResult::Opened);
    }
    // Ticks as the window's timer would, until count transfers came or the time is up.
    void TickFor(std::size_t count, std::chrono::milliseconds within = 3s) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (sink.transfers.size() < count && std::chrono::steady_clock::now() < deadline) {
            poller.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(CCapturePoller::kTimerPeriodMs));
        }
    }
    std::string Row(int r) const {
        const auto row = controller.VisibleRow(r);
        return {row.begin(), row.end()};
    }

    NoteWindow window;
    CSerialPort port;
    CLcdController controller;
    CPanelRenderer renderer{controller, window};
    CCapturePoller poller{port, controller, renderer, window};
    FrameSink sink;
    CTransferLog log;
};

TEST_F(TimedPollerTest, AGrantingDeviceSendsByteExactTransfersWithItsTimesIntoTheLog) {
    const tessary_test::CScriptFile script("nibble 3\nnibble 2\ninstruction 0x28\ninstruction 0x0C\npause 40\n"
                                           "text \"Hi\"\nread 0x01\n");
    tessary_test::CDeviceProcess device({"--script", script.Path()});
    Open(device.ReadLine());
    poller.Begin();
    TickFor(7);
    EXPECT_TRUE(poller.IsTimedLinkActive());
    EXPECT_EQ(window.messages, std::vector<std::u16string>{u"Connected."});
    // The frames the default protocol would have carried: lone nibbles, then 4-bit pairs.
    const Bytes expected = {0x00, 0x30, 0x00, 0x20, 0x00, 0x20, 0x00, 0x80, 0x00, 0x00, 0x00, 0xC0,
                            0x02, 0x40, 0x02, 0x80, 0x02, 0x60, 0x02, 0x90, 0x01, 0x00, 0x01, 0x10};
    EXPECT_EQ(sink.frames, expected);
    EXPECT_EQ(Row(0).substr(0, 2), "Hi");
    ASSERT_EQ(log.Total(), 7U);
    for (std::uint64_t i = 0; i < log.Total(); ++i) {
        ASSERT_TRUE(sink.transfers[i].timeNs.has_value());
        EXPECT_EQ(log.At(i).nanoseconds, static_cast<std::int64_t>(*sink.transfers[i].timeNs)) << i;
    }
    // The device's pause is in the device's times.
    EXPECT_GE(log.At(4).nanoseconds - log.At(3).nanoseconds, 40'000'000);
    EXPECT_TRUE(window.notes.empty());
    port.Close();
}

TEST_F(TimedPollerTest, ALossTheDeviceReportsIsMarkedInTheLogAndShownAndTheStreamGoesOn) {
    const tessary_test::CScriptFile script("instruction 0x38\ninstruction 0x0C\ntext \"Tim\"\ntext \"ed\"\n");
    tessary_test::CDeviceProcess device({"--fast", "--lose", "4", "--script", script.Path()});
    Open(device.ReadLine());
    poller.Begin();
    TickFor(6);
    EXPECT_EQ(sink.lost, 1U);
    EXPECT_EQ(Row(0).substr(0, 4), "Tmed");
    ASSERT_EQ(log.Total(), 6U);
    EXPECT_EQ(log.At(3).lostBefore, 1U);
    EXPECT_EQ(TransferMeaning(log.At(3)).rfind("[the device lost 1 transfers before this one] ", 0), 0U);
    EXPECT_EQ(log.At(2).lostBefore, 0U);
    ASSERT_EQ(window.notes.size(), 1U);
    EXPECT_NE(window.notes[0].find(u"lost 1 transfers"), std::u16string::npos);
    port.Close();
}

// A device that speaks only the default protocol ignores the request: after the wait the poller
// sends the start byte and goes on exactly as without asking.
TEST_F(TimedPollerTest, WithoutAGrantTheDefaultProtocolFollows) {
    int master = -1;
    int slave = -1;
    std::array<char, 128> name{};
    ASSERT_EQ(openpty(&master, &slave, name.data(), nullptr, nullptr), 0);
    Open(name.data());
    poller.Begin();
    const auto received = [master] {
        Bytes bytes;
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 50) == 1 && (p.revents & POLLIN) != 0) {
            std::array<std::uint8_t, 64> chunk{};
            const ssize_t n = read(master, chunk.data(), chunk.size());
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        }
        return bytes;
    };
    EXPECT_EQ(received(), (Bytes{0xF6, 0x54, 0x4C, 0x01, 0x01}));
    const auto asked = std::chrono::steady_clock::now();
    Bytes after;
    while (after.empty() && std::chrono::steady_clock::now() - asked < 2s) {
        poller.Tick();
        after = received();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - asked, CCapturePoller::kGrantWait);
    EXPECT_EQ(after, Bytes{CCapturePoller::kStartByte});
    EXPECT_FALSE(poller.IsTimedLinkActive());
    const Bytes frames = {CCapturePoller::kAcknowledgeByte, 0x00, 0x38, 0x02, 'O', 0x02, 'K'};
    ASSERT_EQ(write(master, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
    TickFor(3);
    EXPECT_EQ(sink.frames, Bytes(frames.begin() + 1, frames.end()));
    for (const TimedTransfer& transfer : sink.transfers) {
        EXPECT_FALSE(transfer.timeNs.has_value());
    }
    EXPECT_EQ(Row(0).substr(0, 2), "OK");
    port.Close();
    close(master);
    close(slave);
}

} // namespace
