// The framer between a byte source and its sinks: every sink hears the same calls in the same
// order, frames are sized by the width the stream sets, and a source's times reach the sinks.
#include "link/transfer_framer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Writes every call it gets, tagged with its name, to a journal shared by all sinks.
class JournalSink final : public ITransferSink {
public:
    JournalSink(std::string name, std::vector<std::string>& journal) : m_name(std::move(name)), m_journal(journal) {}
    void OnCaptureBegin() override { Write("begin"); }
    void OnBytes(std::span<const std::uint8_t> bytes) override { Write("bytes " + std::to_string(bytes.size())); }
    void OnTransfer(std::span<const std::uint8_t> frame, bool eightBit, const TimedTransfer& timed) override {
        const BusTransfer& t = timed.transfer;
        std::string text = std::to_string(frame.size()) + (eightBit ? " 8" : " 4") + (t.rs ? " dr " : " ir ") +
                           std::to_string(t.value) + (t.rw ? " read" : "");
        if (timed.timeNs) {
            text += " at " + std::to_string(*timed.timeNs);
        }
        Write(text);
        transfers.push_back(timed);
    }
    void OnTickEnd() override { Write("tick"); }

    std::vector<std::string> calls; // this sink's own calls, untagged
    std::vector<TimedTransfer> transfers;

private:
    void Write(const std::string& call) {
        calls.push_back(call);
        m_journal.push_back(m_name + ": " + call);
    }
    std::string m_name;
    std::vector<std::string>& m_journal;
};

struct Sinks {
    std::vector<std::string> journal;
    JournalSink first{"first", journal};
    JournalSink second{"second", journal};
    JournalSink third{"third", journal};
    CTransferFramer framer;
    Sinks() {
        EXPECT_TRUE(framer.AddSink(first));
        EXPECT_TRUE(framer.AddSink(second));
        EXPECT_TRUE(framer.AddSink(third));
    }
    // Feeds the stream in chunks of at most `chunk` bytes, taking every whole frame after each.
    void Play(const std::vector<std::uint8_t>& stream, std::size_t chunk) {
        for (std::size_t offset = 0; offset < stream.size();) {
            const std::size_t size = std::min(chunk, stream.size() - offset);
            offset += framer.Feed(std::span(stream).subspan(offset, size));
            while (framer.TakeFrame()) {
            }
        }
        framer.EndTick();
    }
};

// An 8-bit host switches to 4 bits (function set 0x28), writes "A" in two nibble frames, reads the
// busy flag, goes back to 8 bits (0x38 sent as nibbles) and writes "B" in one frame.
const std::vector<std::uint8_t> kWidthChanges = {
    0x00, 0x28,             // function set, 4-bit: still an 8-bit frame
    0x02, 0x40, 0x02, 0x10, // data 0x41
    0x01, 0x00, 0x01, 0x50, // busy-flag read 0x05
    0x00, 0x30, 0x00, 0x80, // function set 0x38, 8-bit from the next frame
    0x02, 0x42,             // data 0x42
    0x00,                   // half a frame: waits
};

const std::vector<std::string> kWidthChangeTransfers = {
    "2 8 ir 40", "4 4 dr 65", "4 4 ir 5 read", "4 4 ir 56", "2 8 dr 66",
};

class WidthChangeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WidthChangeTest, EverySinkSeesTheSameFramesAtTheSameWidthsWhateverTheChunks) {
    Sinks sinks;
    sinks.framer.Begin();
    sinks.Play(kWidthChanges, GetParam());
    std::vector<std::string> transfers;
    for (const std::string& call : sinks.first.calls) {
        if (call != "begin" && call != "tick" && call.rfind("bytes", 0) != 0) {
            transfers.push_back(call);
        }
    }
    EXPECT_EQ(transfers, kWidthChangeTransfers);
    EXPECT_EQ(sinks.second.calls, sinks.first.calls);
    EXPECT_EQ(sinks.third.calls, sinks.first.calls);
    EXPECT_TRUE(sinks.framer.IsEightBit());
    EXPECT_FALSE(sinks.framer.HasFrame()) << "the trailing byte is half a frame";
}

INSTANTIATE_TEST_SUITE_P(Chunks, WidthChangeTest, ::testing::Values(1, 3, 5, 64),
                         [](const auto& testCase) { return "Chunk" + std::to_string(testCase.param); });

TEST(TransferFramer, EachCallReachesEverySinkInTurnBeforeTheNext) {
    Sinks sinks;
    sinks.framer.Begin();
    sinks.Play({0x00, 0x38, 0x02, 0x48, 0x02}, 16);
    const std::vector<std::string> expected = {
        "first: begin",      "second: begin",    "third: begin",      "first: bytes 5",   "second: bytes 5",
        "third: bytes 5",    "first: 2 8 ir 56", "second: 2 8 ir 56", "third: 2 8 ir 56", "first: 2 8 dr 72",
        "second: 2 8 dr 72", "third: 2 8 dr 72", "first: tick",       "second: tick",     "third: tick",
    };
    EXPECT_EQ(sinks.journal, expected);
}

TEST(TransferFramer, ABeginStartsOverAt8BitsAndDropsAHeldPartialFrame) {
    Sinks sinks;
    sinks.framer.Begin();
    sinks.Play({0x00, 0x28, 0x02, 0x40}, 16); // 4-bit now, half a frame held
    sinks.framer.Begin();
    sinks.journal.clear();
    sinks.first.calls.clear();
    sinks.Play({0x02, 0x41}, 16);
    EXPECT_EQ(sinks.first.calls, (std::vector<std::string>{"bytes 2", "2 8 dr 65", "tick"}));
}

TEST(TransferFramer, TheSourcesTimeReachesEverySinkAndAnUntimedSourceGivesNone) {
    Sinks sinks;
    sinks.framer.Begin();
    // A timed source feeds frame by frame, each with the moment it completed; the first frame
    // comes in two parts and takes the time of the part that completed it.
    sinks.framer.Feed(std::vector<std::uint8_t>{0x00}, 1'000);
    EXPECT_FALSE(sinks.framer.TakeFrame());
    sinks.framer.Feed(std::vector<std::uint8_t>{0x38}, 1'500);
    EXPECT_TRUE(sinks.framer.TakeFrame());
    sinks.framer.Feed(std::vector<std::uint8_t>{0x02, 0x48}, 40'000);
    EXPECT_TRUE(sinks.framer.TakeFrame());
    sinks.framer.Feed(std::vector<std::uint8_t>{0x02, 0x49});
    EXPECT_TRUE(sinks.framer.TakeFrame());
    const std::vector<TimedTransfer> expected = {
        {{false, false, 0x38}, 1'500},
        {{true, false, 0x48}, 40'000},
        {{true, false, 0x49}, std::nullopt},
    };
    EXPECT_EQ(sinks.first.transfers, expected);
    EXPECT_EQ(sinks.second.transfers, expected);
    EXPECT_EQ(sinks.third.transfers, expected);
}

TEST(TransferFramer, SinksBeyondTheFixedPlacesAreRefused) {
    std::vector<std::string> journal;
    std::vector<JournalSink> sinks;
    sinks.reserve(CTransferFramer::kMaxSinks + 1);
    CTransferFramer framer;
    for (std::size_t i = 0; i < CTransferFramer::kMaxSinks; ++i) {
        EXPECT_TRUE(framer.AddSink(sinks.emplace_back("sink", journal)));
    }
    EXPECT_FALSE(framer.AddSink(sinks.emplace_back("extra", journal)));
    framer.Begin();
    EXPECT_EQ(journal.size(), CTransferFramer::kMaxSinks);
}

TEST(TransferFramer, FeedTakesNoMoreThanItCanHold) {
    CTransferFramer framer;
    framer.Begin();
    const std::vector<std::uint8_t> flood(CTransferFramer::kCapacity + 10, 0x02);
    EXPECT_EQ(framer.Feed(flood), CTransferFramer::kCapacity);
    EXPECT_EQ(framer.Room(), 0u);
    EXPECT_EQ(framer.Feed(flood), 0u);
    EXPECT_TRUE(framer.TakeFrame());
    EXPECT_EQ(framer.Room(), 2u);
}

} // namespace
