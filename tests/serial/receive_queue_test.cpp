// The receive queue on its own: order of bytes and events, the cap, purging, waiting.

#include "platform/receive_queue.h"
#include "platform/serial_device.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

using platform::CReceiveQueue;
using Bytes = std::vector<std::uint8_t>;

Bytes Take(CReceiveQueue& queue, std::size_t count, bool stopAtErrors) {
    Bytes into(count);
    into.resize(queue.Take(into, stopAtErrors).count);
    return into;
}

TEST(ReceiveQueue, ErrorsAndTheEndComeAfterTheBytesReceivedBeforeThem) {
    CReceiveQueue queue(1000);
    queue.Push(Bytes{1, 2, 3});
    queue.MarkErrors(platform::kCeFrame);
    queue.Push(Bytes{4, 5});
    queue.End();
    EXPECT_EQ(queue.Query(false).errors, 0U); // not passed yet
    EXPECT_FALSE(queue.Query(false).drained);
    EXPECT_EQ(Take(queue, 8, true), (Bytes{1, 2, 3})); // stops at the error
    EXPECT_EQ(queue.Query(false).errors, platform::kCeFrame);
    EXPECT_EQ(Take(queue, 8, true), Bytes{}); // nothing while the error stands
    EXPECT_EQ(queue.Query(true).errors, platform::kCeFrame);
    EXPECT_EQ(queue.Query(false).errors, 0U);
    const CReceiveQueue::Status before = queue.Query(false);
    EXPECT_EQ(before.queued, 2U);
    EXPECT_FALSE(before.drained);
    EXPECT_EQ(Take(queue, 8, true), (Bytes{4, 5}));
    EXPECT_TRUE(queue.Query(false).drained);
}

TEST(ReceiveQueue, WithoutStoppingErrorsAreReportedAndBytesFlowOn) {
    CReceiveQueue queue(1000);
    queue.Push(Bytes{1});
    queue.MarkErrors(platform::kCeBreak);
    queue.Push(Bytes{2});
    EXPECT_EQ(Take(queue, 8, false), (Bytes{1, 2}));
    EXPECT_EQ(queue.Query(true).errors, platform::kCeBreak);
}

TEST(ReceiveQueue, BytesBeyondTheCapAreAnOverrunAtTheirPlace) {
    CReceiveQueue queue(4);
    queue.Push(Bytes{1, 2, 3});
    queue.Push(Bytes{4, 5, 6}); // 5 and 6 do not fit
    EXPECT_EQ(queue.Query(false).queued, 4U);
    EXPECT_EQ(Take(queue, 8, true), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(queue.Query(true).errors, platform::kCeRxOver);
    queue.Push(Bytes{7});
    EXPECT_EQ(Take(queue, 8, true), Bytes{7});
    EXPECT_EQ(queue.Query(false).errors, 0U);
}

TEST(ReceiveQueue, ALargeBacklogComesBackWholeAndInOrder) {
    CReceiveQueue queue(std::size_t{1} << 20);
    Bytes sent(300'000);
    std::iota(sent.begin(), sent.end(), std::uint8_t{0});
    for (std::size_t at = 0; at < sent.size(); at += 4096) {
        queue.Push(std::span(sent).subspan(at, std::min<std::size_t>(4096, sent.size() - at)));
    }
    Bytes got;
    for (Bytes piece = Take(queue, 1000, true); !piece.empty(); piece = Take(queue, 1000, true)) {
        got.insert(got.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(got, sent);
}

TEST(ReceiveQueue, PurgeDropsTheBytesButNotTheErrorsAmongThem) {
    CReceiveQueue queue(100);
    queue.Push(Bytes{1, 2});
    queue.MarkErrors(platform::kCeRxParity);
    queue.Push(Bytes{3});
    queue.Purge();
    const CReceiveQueue::Status status = queue.Query(true);
    EXPECT_EQ(status.queued, 0U);
    EXPECT_EQ(status.errors, platform::kCeRxParity);
    queue.Push(Bytes{9});
    EXPECT_EQ(Take(queue, 8, true), Bytes{9});
}

TEST(ReceiveQueue, AWaitEndsWithBytesTheEndOrTheDeadline) {
    CReceiveQueue queue(100);
    EXPECT_FALSE(queue.WaitUntil(CReceiveQueue::Clock::now() + std::chrono::milliseconds(20)));
    std::thread pusher([&queue] { queue.Push(Bytes{1}); });
    EXPECT_TRUE(queue.WaitUntil(CReceiveQueue::Clock::time_point::max()));
    pusher.join();
    EXPECT_EQ(Take(queue, 8, true), Bytes{1});
    std::thread ender([&queue] { queue.End(); });
    EXPECT_TRUE(queue.WaitUntil(CReceiveQueue::Clock::time_point::max()));
    ender.join();
    EXPECT_TRUE(queue.Query(false).drained);
}

} // namespace
