// The in-process line from both ends: the device thread's and the program's serial calls.
#include "platform/in_process_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::CInProcessLine;
using platform::CInProcessPort;
using Bytes = std::vector<std::uint8_t>;

// Reads return at once with what waits.
constexpr platform::CommTimeouts kReturnAtOnce{platform::kMaxDword, 0, 0, 0, 0};

class InProcessLineTest : public ::testing::Test {
protected:
    Bytes ReadAll(CInProcessPort& port) {
        Bytes bytes(64);
        std::uint32_t got = 0;
        EXPECT_TRUE(port.ReadFile(bytes, got));
        bytes.resize(got);
        return bytes;
    }
    std::uint32_t Waiting(CInProcessPort& port, std::uint32_t* errors = nullptr) {
        platform::ComStat status;
        EXPECT_TRUE(port.ClearCommError(errors, &status));
        return status.cbInQue;
    }

    std::shared_ptr<CInProcessLine> m_line = std::make_shared<CInProcessLine>(u"Replay", 1024);
    std::unique_ptr<CInProcessPort> m_port = CInProcessPort::Open(m_line);
};

TEST_F(InProcessLineTest, OpensForOneHandleAtATime) {
    ASSERT_NE(m_port, nullptr);
    EXPECT_EQ(CInProcessPort::Open(m_line), nullptr);
    m_port.reset();
    EXPECT_NE(CInProcessPort::Open(m_line), nullptr);
    EXPECT_EQ(CInProcessPort::Open(nullptr), nullptr);
}

TEST_F(InProcessLineTest, DeviceBytesArriveInOrderOnlyWhileOpen) {
    ASSERT_TRUE(m_port->SetCommTimeouts(kReturnAtOnce));
    m_line->Send(Bytes{0x5F, 0x00, 0x38});
    m_line->Send(Bytes{0x02, 0x41});
    EXPECT_EQ(Waiting(*m_port), 5U);
    EXPECT_EQ(ReadAll(*m_port), (Bytes{0x5F, 0x00, 0x38, 0x02, 0x41}));
    EXPECT_EQ(ReadAll(*m_port), Bytes{});

    // Unread bytes go with the close; what the device sends while nobody has the line is lost.
    m_line->Send(Bytes{0x01});
    m_port.reset();
    m_line->Send(Bytes{0x02});
    m_port = CInProcessPort::Open(m_line);
    ASSERT_TRUE(m_port->SetCommTimeouts(kReturnAtOnce));
    m_line->Send(Bytes{0x03});
    EXPECT_EQ(ReadAll(*m_port), Bytes{0x03});
}

TEST_F(InProcessLineTest, ProgramWritesReachTheDevice) {
    const Bytes start{0xF5};
    std::uint32_t written = 0;
    ASSERT_TRUE(m_port->WriteFile(start, written));
    EXPECT_EQ(written, 1U);
    EXPECT_EQ(m_line->Receive(CInProcessLine::Clock::now() + 5s), start);
    EXPECT_EQ(m_line->Receive(CInProcessLine::Clock::now() + 10ms), Bytes{}); // taken once
}

TEST_F(InProcessLineTest, ReadWaitsForBytesUpToItsTimeOut) {
    ASSERT_TRUE(m_port->SetCommTimeouts({0, 0, 10'000, 0, 0}));
    std::thread device([this] {
        std::this_thread::sleep_for(20ms);
        m_line->Send(Bytes{1, 2});
        std::this_thread::sleep_for(20ms);
        m_line->Send(Bytes{3});
    });
    Bytes bytes(3);
    std::uint32_t got = 0;
    EXPECT_TRUE(m_port->ReadFile(bytes, got));
    device.join();
    EXPECT_EQ(got, 3U);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3}));

    ASSERT_TRUE(m_port->SetCommTimeouts({0, 0, 1, 0, 0}));
    EXPECT_TRUE(m_port->ReadFile(bytes, got));
    EXPECT_EQ(got, 0U); // the time-out ends a read short without failing it
}

TEST_F(InProcessLineTest, SettingsAreKeptAndImpossibleOnesRefused) {
    platform::Dcb dcb;
    ASSERT_TRUE(m_port->GetCommState(dcb));
    EXPECT_EQ(dcb.BaudRate, 9600U);
    EXPECT_EQ(dcb.ByteSize, 8);
    dcb.BaudRate = 115200;
    dcb.Flags |= platform::Dcb::fAbortOnError;
    ASSERT_TRUE(m_port->SetCommState(dcb));

    platform::Dcb wrong = dcb;
    wrong.ByteSize = 9;
    EXPECT_FALSE(m_port->SetCommState(wrong));
    wrong = dcb;
    wrong.BaudRate = 0;
    EXPECT_FALSE(m_port->SetCommState(wrong));
    platform::Dcb kept;
    ASSERT_TRUE(m_port->GetCommState(kept));
    EXPECT_EQ(kept, dcb);

    EXPECT_FALSE(m_port->SetCommTimeouts({platform::kMaxDword, platform::kMaxDword, platform::kMaxDword, 0, 0}));
}

// A full queue marks a receive overrun; with abort-on-error, reads stop at it until the program
// asks for the error state, as on a real port.
TEST_F(InProcessLineTest, OverrunStopsReadsUntilTheErrorsAreCleared) {
    platform::Dcb dcb;
    ASSERT_TRUE(m_port->GetCommState(dcb));
    dcb.Flags |= platform::Dcb::fAbortOnError;
    ASSERT_TRUE(m_port->SetCommState(dcb));
    ASSERT_TRUE(m_port->SetCommTimeouts(kReturnAtOnce));
    m_line->Send(Bytes(1000, 0x41));
    m_line->Send(Bytes(100, 0x42)); // 24 of these fit
    Bytes bytes(2000);
    std::uint32_t got = 0;
    EXPECT_FALSE(m_port->ReadFile(bytes, got));
    EXPECT_EQ(got, 1024U);
    EXPECT_FALSE(m_port->ReadFile(bytes, got));
    std::uint32_t errors = 0;
    EXPECT_EQ(Waiting(*m_port, &errors), 0U);
    EXPECT_EQ(errors, platform::kCeRxOver);
    m_line->Send(Bytes{0x43});
    EXPECT_EQ(ReadAll(*m_port), Bytes{0x43});
}

TEST_F(InProcessLineTest, PurgeDropsWhatWaits) {
    ASSERT_TRUE(m_port->SetCommTimeouts(kReturnAtOnce));
    m_line->Send(Bytes{1, 2, 3});
    ASSERT_TRUE(m_port->PurgeComm(platform::kPurgeRxAbort | platform::kPurgeRxClear));
    EXPECT_EQ(Waiting(*m_port), 0U);
    m_line->Send(Bytes{4});
    EXPECT_EQ(ReadAll(*m_port), Bytes{4});
}

// A device that has gone leaves its last bytes to be read; then the port's calls fail.
TEST_F(InProcessLineTest, StoppedDeviceFailsTheLineAfterItsLastBytes) {
    ASSERT_TRUE(m_port->SetCommTimeouts({0, 0, 10'000, 0, 0}));
    m_line->Send(Bytes{7, 8});
    m_line->Stop();
    EXPECT_EQ(m_line->Receive(CInProcessLine::Clock::now() + 10s), Bytes{}); // a device's wait ends at once
    EXPECT_EQ(Waiting(*m_port), 2U);
    Bytes bytes(4);
    std::uint32_t got = 0;
    EXPECT_FALSE(m_port->ReadFile(bytes, got));
    EXPECT_EQ(got, 2U);
    platform::ComStat status;
    EXPECT_FALSE(m_port->ClearCommError(nullptr, &status));
}

} // namespace
