// Whether frames survive a long pause of the reader, as while the "Connected." box is open: the
// device plays far more than a 2000-byte queue holds, the program reads nothing for seconds, then
// everything must arrive in order.
#include "link/capture_poller.h"
#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// device-queue.txt (written by CMakeLists.txt): an 8-bit function set, then kLines text lines of
// the whole alphabet below.
constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kLines = TESSARY_QUEUE_LINES;

std::vector<std::uint8_t> QueueStream() {
    std::vector<std::uint8_t> bytes{0x00, 0x38};
    for (int line = 0; line < kLines; ++line) {
        for (const char c : kAlphabet) {
            bytes.insert(bytes.end(), {0x02, static_cast<std::uint8_t>(c)});
        }
    }
    return bytes;
}

TEST(Win32SerialQueue, EveryByteArrivesAfterTheReaderPausedForSeconds) {
    const char* name = std::getenv("TESSARY_TEST_PORT");
    ASSERT_NE(name, nullptr) << "TESSARY_TEST_PORT names the device's COM port";
    const std::string text = name;
    CSerialPort port;
    ASSERT_EQ(port.Open(std::u16string(text.begin(), text.end())), SerialOpenResult::Opened);
    port.PurgeReceive();
    ASSERT_EQ(port.WriteByte(CCapturePoller::kStartByte), 1U);

    // The reader is busy elsewhere: a message box holds the window thread.
    std::this_thread::sleep_for(3s);
    const std::uint32_t waiting = port.BytesWaiting();
    const std::vector<std::uint8_t> expected = QueueStream();
    std::cout << "queued after the pause: " << waiting << " of " << expected.size() + 1 << " bytes\n";

    std::vector<std::uint8_t> got(expected.size() + 1);
    std::size_t filled = 0;
    const auto deadline = Clock::now() + 60s;
    while (filled < got.size() && Clock::now() < deadline) {
        filled += port.Read(std::span(got).subspan(filled, std::min<std::size_t>(got.size() - filled, 4096)));
    }
    port.Close();
    ASSERT_EQ(filled, got.size());
    EXPECT_EQ(got.front(), CCapturePoller::kAcknowledgeByte);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + 1)) << "bytes lost or out of order";
}

} // namespace
