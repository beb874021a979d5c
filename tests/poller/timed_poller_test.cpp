// The poller asking for the timed link on a real pseudo-terminal: against tessary-device, which
// grants it, and against a device played by the test that never answers the request.
#include "app/capture_recorder.h"
#include "app/transfer_log.h"
#include "link/capture_poller.h"
#include "tests/support/device_process.h"
#include "tests/support/null_capture_window.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    void OnCaptureBegin() override {
        frames.clear();
        transfers.clear();
    }
    void OnTransfer(std::span<const std::uint8_t> frame, bool /*eightBit*/, const TimedTransfer& transfer) override {
        frames.insert(frames.end(), frame.begin(), frame.end());
        transfers.push_back(transfer);
    }
    void OnLoss(std::uint32_t count, std::uint64_t /*firstNs*/) override { lost += count; }
    Bytes frames;
    std::vector<TimedTransfer> transfers;
    std::uint32_t lost = 0;
};

// A device played by the test on a pseudo-terminal: what the program wrote, and the rate the
// program's end is set to.
class FakeDevice {
public:
    FakeDevice() {
        std::array<char, 128> name{};
        if (openpty(&m_master, &m_slave, name.data(), nullptr, nullptr) == 0) {
            m_path = name.data();
        }
    }
    ~FakeDevice() {
        close(m_master);
        close(m_slave);
    }
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    const std::string& Path() const { return m_path; }
    Bytes Received() const {
        Bytes bytes;
        pollfd p{m_master, POLLIN, 0};
        while (poll(&p, 1, 50) == 1 && (p.revents & POLLIN) != 0) {
            std::array<std::uint8_t, 64> chunk{};
            const ssize_t n = read(m_master, chunk.data(), chunk.size());
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        }
        return bytes;
    }
    void Send(const Bytes& bytes) const {
        ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    speed_t Rate() const {
        termios state{};
        tcgetattr(m_slave, &state);
        return cfgetospeed(&state);
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

const Bytes kGrant = {0xF6, 0x54, 0x4C, 0x01, 0x01};
const Bytes kTimedStart = {0xF7, 0xF7, 0xF7};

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
    // Ticks until the fake device has been sent something, or the time is up.
    Bytes TickUntilSent(const FakeDevice& device, std::chrono::milliseconds within = 2s) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        Bytes sent;
        while (sent.empty() && std::chrono::steady_clock::now() < deadline) {
            poller.Tick();
            sent = device.Received();
        }
        return sent;
    }
    // Asks, is granted and sent the timed start: the fake device is on the timed link.
    void Grant(const FakeDevice& device) {
        Open(device.Path());
        poller.Begin();
        ASSERT_EQ(device.Received(), kGrant);
        device.Send(kGrant);
        ASSERT_EQ(TickUntilSent(device), kTimedStart);
        ASSERT_EQ(device.Rate(), B1000000);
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

// A start while the timed link runs ends it with 0xF5 first; the device, back at the default rate,
// answers and goes on with the default stream, or grants the timed link once more.
TEST_F(TimedPollerTest, AStartWhileTheTimedLinkRunsEndsItFirst) {
    const tessary_test::CScriptFile script("instruction 0x38\ninstruction 0x0C\ntext \"Hi\"\n");
    tessary_test::CDeviceProcess device({"--script", script.Path()});
    Open(device.ReadLine());
    poller.Begin();
    TickFor(4);
    ASSERT_TRUE(poller.IsTimedLinkActive());
    for (const bool again : {true, false, true}) {
        SCOPED_TRACE(again);
        poller.SetTimedLinkWanted(again);
        poller.Begin();
        TickFor(4);
        EXPECT_EQ(poller.IsTimedLinkActive(), again);
        EXPECT_EQ(sink.frames, (Bytes{0x00, 0x38, 0x00, 0x0C, 0x02, 'H', 0x02, 'i'}));
        ASSERT_EQ(sink.transfers.size(), 4U);
        EXPECT_EQ(sink.transfers[3].timeNs.has_value(), again);
        EXPECT_EQ(Row(0).substr(0, 2), "Hi");
    }
    EXPECT_EQ(window.messages, std::vector<std::u16string>{u"Connected."});
    EXPECT_TRUE(window.notes.empty());
    port.Close();
}

// What the device sends between the 0xF5 and its 0x5F (the end of a timed frame, read at the
// default rate) is dropped; the default stream after the 0x5F is the new capture's, with no second
// start byte.
TEST_F(TimedPollerTest, TheEndOfTheTimedStreamBeforeTheAnswerIsDropped) {
    const FakeDevice device;
    Grant(device);
    poller.SetTimedLinkWanted(false);
    poller.Begin();
    EXPECT_EQ(device.Received(), Bytes{CCapturePoller::kStartByte});
    EXPECT_EQ(device.Rate(), B115200);
    device.Send({0x3A, 0x00, 0xF5, 0x02, CCapturePoller::kAcknowledgeByte, 0x00, 0x38, 0x02, 'O', 0x02, 'K'});
    TickFor(3);
    EXPECT_EQ(sink.frames, (Bytes{0x00, 0x38, 0x02, 'O', 0x02, 'K'}));
    EXPECT_EQ(Row(0).substr(0, 2), "OK");
    EXPECT_TRUE(device.Received().empty());
}

// Granted, but no timed frame follows: after the watch the port is back at the default rate, and
// the start byte waits until a device that switched has given up the timed start too.
TEST_F(TimedPollerTest, NoFrameAfterTheTimedStartFallsBackToTheDefaultProtocol) {
    const FakeDevice device;
    Grant(device);
    const auto started = std::chrono::steady_clock::now();
    const Bytes sent = TickUntilSent(device, 3s);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(sent, Bytes{CCapturePoller::kStartByte});
    EXPECT_GE(waited, CCapturePoller::kFirstFrameWait + CCapturePoller::kFallBackWait);
    EXPECT_EQ(device.Rate(), B115200);
    EXPECT_FALSE(poller.IsTimedLinkActive());
    ASSERT_EQ(window.notes.size(), 1U);
    EXPECT_NE(window.notes[0].find(u"default link"), std::u16string::npos);
    device.Send({CCapturePoller::kAcknowledgeByte, 0x00, 0x38, 0x02, 'O', 0x02, 'K'});
    TickFor(3);
    EXPECT_EQ(sink.frames, (Bytes{0x00, 0x38, 0x02, 'O', 0x02, 'K'}));
    EXPECT_EQ(Row(0).substr(0, 2), "OK");
}

// A first frame in time keeps the timed link: the watch ends with it.
TEST_F(TimedPollerTest, AFirstFrameInTimeKeepsTheTimedLink) {
    const FakeDevice device;
    Grant(device);
    Bytes frame;
    CTimedLinkEncoder encoder;
    encoder.Identity(TimedLinkIdentity{1, 0, 0, 0, 0, 1}, 0, frame);
    encoder.Transfer(BusTransfer{false, false, 0x38}, false, 100, frame);
    encoder.Flush(frame);
    device.Send(frame);
    TickFor(1);
    std::this_thread::sleep_for(CCapturePoller::kFirstFrameWait + CCapturePoller::kFallBackWait);
    EXPECT_TRUE(TickUntilSent(device, 200ms).empty());
    EXPECT_TRUE(poller.IsTimedLinkActive());
    EXPECT_EQ(device.Rate(), B1000000);
    EXPECT_TRUE(window.notes.empty());
}

// A recording of a timed capture keeps the device's times: each frame in a record at the time the
// device gave its transfer, and a loss as a time with no bytes.
TEST_F(TimedPollerTest, ARecordingOfATimedCaptureKeepsTheDevicesTimes) {
    const tessary_test::CScriptFile script("instruction 0x38\ninstruction 0x0C\npause 30\ntext \"Tim\"\npause 20\n"
                                           "text \"ed\"\n");
    tessary_test::CDeviceProcess device({"--lose", "4", "--script", script.Path()});
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tessary-timed-recording-" + std::to_string(getpid()) + ".bin");
    CCaptureRecorder recorder;
    poller.AddSink(recorder);
    std::string error;
    ASSERT_TRUE(recorder.Start(path.string(), true, error)) << error;
    Open(device.ReadLine());
    poller.Begin();
    TickFor(6);
    recorder.Stop();
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    Recording recording;
    ASSERT_TRUE(ParseRecording(bytes, recording, error)) << error;
    EXPECT_EQ(recording.header.source, RecordingSource::TimedLink);
    EXPECT_EQ(recording.header.ticksPerSecond, 1000000U);
    EXPECT_EQ(recording.stream, sink.frames);
    ASSERT_EQ(sink.transfers.size(), 6U);
    ASSERT_EQ(recording.schedule.size(), 7U); // the loss among them
    std::size_t transfer = 0;
    std::size_t end = 0;
    for (const Recording::Mark& mark : recording.schedule) {
        if (mark.end == end) {
            EXPECT_EQ(transfer, 3U) << "the loss, before the fourth transfer that came";
            continue;
        }
        end = mark.end;
        EXPECT_EQ(static_cast<std::uint64_t>(mark.at.count()), *sink.transfers.at(transfer++).timeNs);
    }
    EXPECT_GE(*sink.transfers[2].timeNs - *sink.transfers[1].timeNs, 30'000'000U);
    port.Close();
}

} // namespace
