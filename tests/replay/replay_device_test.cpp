// The replay device and its pacing, reached through the serial port as the program reaches it:
// on Linux a pseudo-terminal, on Windows the in-process line.
#include "link/serial_port.h"
#include "platform/replay_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::CReplayPacer;
using Bytes = std::vector<std::uint8_t>;

Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

TEST(ReplayPacerTest, EachStartByteRestartsTheAnsweredStream) {
    CReplayPacer pacer(Recording::Bare({0x00, 0x38, 0x02, 0x41}), true);
    EXPECT_FALSE(pacer.TakeInput(Bytes{0x12, 0x34}));
    EXPECT_FALSE(pacer.Pending());
    EXPECT_TRUE(pacer.Due().empty());

    ASSERT_TRUE(pacer.TakeInput(Bytes{0x00, CReplayPacer::kStartByte}));
    const Bytes all{0x5F, 0x00, 0x38, 0x02, 0x41};
    EXPECT_EQ(Bytes(pacer.Due().begin(), pacer.Due().end()), all);
    pacer.Sent(3);
    EXPECT_EQ(pacer.Played(), 2U);
    EXPECT_EQ(Bytes(pacer.Due().begin(), pacer.Due().end()), (Bytes{0x02, 0x41}));

    ASSERT_TRUE(pacer.TakeInput(Bytes{CReplayPacer::kStartByte}));
    EXPECT_EQ(pacer.Played(), 0U);
    EXPECT_EQ(Bytes(pacer.Due().begin(), pacer.Due().end()), all);
    pacer.Sent(all.size());
    EXPECT_FALSE(pacer.Pending());
    EXPECT_EQ(pacer.Played(), 4U);
}

// At the line rate a second carries 11,520 bytes: a long stream is due a little at a time.
TEST(ReplayPacerTest, PacedStreamIsDueAtTheLineRate) {
    CReplayPacer pacer(Recording::Bare(Counting(1'000'000)), false);
    ASSERT_TRUE(pacer.TakeInput(Bytes{CReplayPacer::kStartByte}));
    const std::size_t first = pacer.Due().size();
    EXPECT_GE(first, 1U);
    EXPECT_EQ(pacer.Due()[0], CReplayPacer::kAcknowledgeByte);
    EXPECT_LT(first, 100'000U);
    std::this_thread::sleep_for(50ms);
    EXPECT_GT(pacer.Due().size(), first);
}

// A timed recording: records at 0, 150 ms and 300 ms.
Recording TimedRecording() {
    std::vector<std::uint8_t> file = RecordingHeader{RecordingSource::SimulatedBoard, "test", 1000}.Encode();
    AppendTimedRecord(file, 0, Bytes{0x00, 0x38});
    AppendTimedRecord(file, 150, Bytes{0x02, 0x41});
    AppendTimedRecord(file, 150, Bytes{0x02, 0x42, 0x02, 0x43});
    Recording recording;
    std::string error;
    EXPECT_TRUE(ParseRecording(file, recording, error)) << error;
    return recording;
}

// Each record is due at its own time; --fast drops the times.
TEST(ReplayPacerTest, ATimedRecordIsDueAtItsTimeUnlessFast) {
    CReplayPacer paced(TimedRecording(), false);
    ASSERT_TRUE(paced.TakeInput(Bytes{CReplayPacer::kStartByte}));
    std::this_thread::sleep_for(10ms); // what the line takes for three bytes, and more
    EXPECT_EQ(Bytes(paced.Due().begin(), paced.Due().end()), (Bytes{0x5F, 0x00, 0x38}));
    paced.Sent(3);
    std::this_thread::sleep_for(40ms);
    EXPECT_TRUE(paced.Due().empty()) << "the second record is not due before 150 ms";
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(Bytes(paced.Due().begin(), paced.Due().end()), (Bytes{0x02, 0x41}));

    CReplayPacer fast(TimedRecording(), true);
    ASSERT_TRUE(fast.TakeInput(Bytes{CReplayPacer::kStartByte}));
    EXPECT_EQ(fast.Due().size(), 9U);
}

// Times closer than the line can carry a record's bytes: the line rate still holds.
TEST(ReplayPacerTest, ATimedRecordStillGoesNoFasterThanTheLine) {
    std::vector<std::uint8_t> file = RecordingHeader{RecordingSource::TimedLink, "test", 1'000'000}.Encode();
    AppendTimedRecord(file, 0, Counting(11'520)); // a second of the line
    AppendTimedRecord(file, 1, Bytes{0xAA});
    Recording recording;
    std::string error;
    ASSERT_TRUE(ParseRecording(file, recording, error)) << error;
    CReplayPacer pacer(std::move(recording), false);
    ASSERT_TRUE(pacer.TakeInput(Bytes{CReplayPacer::kStartByte}));
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(pacer.Due().size(), 100U);
    EXPECT_LT(pacer.Due().size(), 11'520U / 2) << "not all of the first record at once";
}

class ReplayDeviceTest : public ::testing::Test {
protected:
    // Opens the device's port as the program does; the start byte, then the acknowledgement.
    void Connect() {
        m_port.SetOpenOptions(m_device.OpenOptions());
        ASSERT_EQ(m_port.Open(std::u16string(m_device.Path().begin(), m_device.Path().end())),
                  SerialOpenResult::Opened);
        ASSERT_EQ(m_port.WriteByte(CReplayPacer::kStartByte), 1U);
        ASSERT_EQ(ReadUpTo(1), Bytes{CReplayPacer::kAcknowledgeByte});
    }
    Bytes ReadUpTo(std::size_t count) {
        Bytes bytes;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            Bytes chunk(count - bytes.size());
            chunk.resize(m_port.Read(chunk));
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
        return bytes;
    }

    const Bytes m_stream = Counting(20'000);
    platform::CReplayDevice m_device{Recording::Bare(m_stream), true};
    CSerialPort m_port;
};

TEST_F(ReplayDeviceTest, PlaysTheWholeStreamAfterEachStart) {
    ASSERT_TRUE(m_device.Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(ReadUpTo(m_stream.size()), m_stream);
    // The device counts a chunk after handing it over, so the count may trail the reader a moment.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (m_device.BytesPlayed() < m_stream.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(m_device.BytesPlayed(), m_stream.size());

    // Closed and opened again, as a later "Connect && Begin" after "Close Port" would.
    m_port.Close();
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(ReadUpTo(m_stream.size()), m_stream);
}

TEST_F(ReplayDeviceTest, HoldsItsPortForOneOpenAtATime) {
    ASSERT_TRUE(m_device.Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    CSerialPort second;
    second.SetOpenOptions(m_device.OpenOptions());
    EXPECT_EQ(second.Open(std::u16string(m_device.Path().begin(), m_device.Path().end())),
              SerialOpenResult::DeviceOpenFailed);
}

// Through the port: the timed records arrive at their times.
TEST_F(ReplayDeviceTest, ATimedRecordingArrivesAtItsOwnPace) {
    platform::CReplayDevice device(TimedRecording(), false);
    ASSERT_TRUE(device.Start());
    m_port.SetOpenOptions(device.OpenOptions());
    ASSERT_EQ(m_port.Open(std::u16string(device.Path().begin(), device.Path().end())), SerialOpenResult::Opened);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_port.WriteByte(CReplayPacer::kStartByte), 1U);
    EXPECT_EQ(ReadUpTo(3), (Bytes{0x5F, 0x00, 0x38}));
    EXPECT_EQ(ReadUpTo(2), (Bytes{0x02, 0x41}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(ReadUpTo(4), (Bytes{0x02, 0x42, 0x02, 0x43}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

} // namespace
