// The timed link's frames: what the device encodes, Tessary decodes with the same times, and a
// lost or corrupted byte costs one frame, never the frames after it.
#include "link/timed_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Decoded : ITimedLinkSink {
    struct Transfer {
        TimedTransfer timed;
        bool fourBit;
        bool operator==(const Transfer&) const = default;
    };
    void OnTransfer(const TimedTransfer& transfer, bool fourBit) override { transfers.push_back({transfer, fourBit}); }
    void OnIdentity(const TimedLinkIdentity& identity) override { identities.push_back(identity); }
    void OnLoss(const TimedLinkLoss& loss) override { losses.push_back(loss); }
    void OnFramesLost(std::uint32_t frames) override { framesLost += frames; }

    std::vector<Transfer> transfers;
    std::vector<TimedLinkIdentity> identities;
    std::vector<TimedLinkLoss> losses;
    std::uint32_t framesLost = 0;
};

// Transfers at the given times (microseconds), alternating widths, registers and values.
std::vector<Decoded::Transfer> Transfers(const std::vector<std::uint32_t>& timesUs) {
    std::vector<Decoded::Transfer> transfers;
    for (std::size_t i = 0; i < timesUs.size(); ++i) {
        const BusTransfer transfer{i % 3 != 0, i % 7 == 3, static_cast<std::uint8_t>(i * 37 + 1)};
        transfers.push_back({TimedTransfer{transfer, std::uint64_t{timesUs[i]} * 1000U}, i % 2 == 0});
    }
    return transfers;
}

Bytes Encode(const std::vector<Decoded::Transfer>& transfers, CTimedLinkEncoder& encoder) {
    Bytes line;
    for (const Decoded::Transfer& transfer : transfers) {
        encoder.Transfer(transfer.timed.transfer, transfer.fourBit,
                         static_cast<std::uint32_t>(*transfer.timed.timeNs / 1000U), line);
    }
    encoder.Flush(line);
    return line;
}

// Where each frame ends (the index of its 0x00).
std::vector<std::size_t> FrameEnds(const Bytes& line) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == 0) {
            ends.push_back(i);
        }
    }
    return ends;
}

void PrintTo(const Decoded::Transfer& transfer, std::ostream* out) {
    *out << (transfer.timed.transfer.rs ? "RS " : "") << (transfer.timed.transfer.rw ? "RW " : "")
         << int{transfer.timed.transfer.value} << (transfer.fourBit ? " 4-bit" : "") << " at "
         << transfer.timed.timeNs.value_or(0) << " ns";
}

struct DeltaCase {
    const char* name;
    std::vector<std::uint32_t> timesUs;
};

void PrintTo(const DeltaCase& deltaCase, std::ostream* out) {
    *out << deltaCase.name;
}

class TimedLinkRoundTrip : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(TimedLinkRoundTrip, DecodesEveryTransferWithItsTime) {
    CTimedLinkEncoder encoder;
    const auto transfers = Transfers(GetParam().timesUs);
    const Bytes line = Encode(transfers, encoder);
    Decoded decoded;
    CTimedLinkDecoder decoder(decoded);
    // Fed in pieces of every size the line may hand over.
    for (std::size_t at = 0, piece = 1; at < line.size(); at += piece, piece = piece % 7 + 1) {
        decoder.Feed(std::span(line).subspan(at, std::min(piece, line.size() - at)));
    }
    EXPECT_EQ(decoded.transfers, transfers);
    EXPECT_EQ(decoded.framesLost, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Deltas, TimedLinkRoundTrip,
    ::testing::Values(DeltaCase{"SameMicrosecond", {5, 5, 5, 6}},
                      DeltaCase{"OneToFourDeltaBytes",
                                {0, 255, 256, 65'791, 65'792, 16'843'007, 16'843'008, 4'000'000'000U}},
                      DeltaCase{"ArduinoPace", {1'000, 1'210, 1'420, 1'630, 1'840, 2'050, 2'260, 2'470, 2'680, 2'890}},
                      DeltaCase{"ManyFrames",
                                [] {
                                    std::vector<std::uint32_t> times;
                                    for (std::uint32_t i = 0; i < 1'000; ++i) {
                                        times.push_back(i * 300 + (i % 5) * 7);
                                    }
                                    return times;
                                }()}),
    [](const ::testing::TestParamInfo<DeltaCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TimedLink, ThirtyTwoTransfersMakeAFrameOf103BytesAtTheFastestPace) {
    CTimedLinkEncoder encoder;
    std::vector<std::uint32_t> times;
    for (std::uint32_t i = 0; i < 64; ++i) {
        times.push_back(1'000 + i * 33);
    }
    const Bytes line = Encode(Transfers(times), encoder);
    // 8 bytes of frame, 2 for its first transfer (its time is the base), 3 for each other one.
    EXPECT_EQ(FrameEnds(line), (std::vector<std::size_t>{102, 205}));
}

TEST(TimedLink, ACorruptedOrLostByteCostsOneFrameAndTheStreamGoesOn) {
    std::vector<std::uint32_t> times;
    for (std::uint32_t i = 0; i < 128; ++i) {
        times.push_back(i * 40);
    }
    const auto transfers = Transfers(times);
    CTimedLinkEncoder encoder;
    const Bytes line = Encode(transfers, encoder);
    const auto ends = FrameEnds(line);
    ASSERT_EQ(ends.size(), 4U);
    const auto second = static_cast<std::ptrdiff_t>(ends[0] + 1);
    const auto third = static_cast<std::ptrdiff_t>(ends[1] + 1);
    // The second frame of four damaged three ways: a byte changed, a byte lost, the frame lost.
    std::vector<Bytes> damaged(3, line);
    damaged[0][static_cast<std::size_t>(second + 20)] ^= 0x5A;
    damaged[1].erase(damaged[1].begin() + second + 20);
    damaged[2].erase(damaged[2].begin() + second, damaged[2].begin() + third);
    for (const Bytes& stream : damaged) {
        Decoded decoded;
        CTimedLinkDecoder decoder(decoded);
        decoder.Feed(stream);
        std::vector<Decoded::Transfer> expected(transfers.begin(), transfers.begin() + 32);
        expected.insert(expected.end(), transfers.begin() + 64, transfers.end());
        EXPECT_EQ(decoded.transfers, expected);
        EXPECT_EQ(decoded.framesLost, 1U);
    }
}

TEST(TimedLink, IdentityAndLossRecordsKeepTheirPlaceAmongTheTransfers) {
    CTimedLinkEncoder encoder;
    Bytes line;
    const TimedLinkIdentity identity{1, 2, 1, 0, 0, 1};
    const TimedLinkLoss loss{1'234, 5'000, 5'900, 0x03};
    encoder.Identity(identity, 0, line);
    encoder.Transfer({false, false, 0x28}, false, 100, line);
    encoder.Loss(loss, line);
    encoder.Transfer({true, false, 'A'}, true, 6'000, line);
    encoder.Flush(line);
    Decoded decoded;
    CTimedLinkDecoder decoder(decoded);
    decoder.Feed(line);
    EXPECT_EQ(decoded.identities, std::vector<TimedLinkIdentity>{identity});
    EXPECT_EQ(decoded.losses, std::vector<TimedLinkLoss>{loss});
    const std::vector<Decoded::Transfer> expected{{{{false, false, 0x28}, 100'000U}, false},
                                                  {{{true, false, 'A'}, 6'000'000U}, true}};
    EXPECT_EQ(decoded.transfers, expected);
}

TEST(TimedLink, TimesGoOnAcrossTheWrapOfTheMicrosecondClock) {
    CTimedLinkEncoder encoder;
    Bytes line;
    const std::uint32_t nearEnd = 0xFFFF'FF00U;
    encoder.Transfer({true, false, 1}, false, nearEnd, line);
    encoder.Flush(line);
    encoder.Transfer({true, false, 2}, false, 0x0000'0100U, line); // 512 us later, after the wrap
    encoder.Flush(line);
    Decoded decoded;
    CTimedLinkDecoder decoder(decoded);
    decoder.Feed(line);
    ASSERT_EQ(decoded.transfers.size(), 2U);
    EXPECT_EQ(*decoded.transfers[1].timed.timeNs - *decoded.transfers[0].timed.timeNs, 512'000U);
}

TEST(TimedLink, TheLineCarriesNoZeroInsideAFrame) {
    CTimedLinkEncoder encoder;
    // Values and times full of zero bytes.
    Bytes line;
    for (std::uint32_t i = 0; i < 100; ++i) {
        encoder.Transfer({false, false, 0}, false, i * 65'536U, line);
    }
    encoder.Flush(line);
    const auto ends = FrameEnds(line);
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), line.size() - 1);
    Decoded decoded;
    CTimedLinkDecoder decoder(decoded);
    decoder.Feed(line);
    EXPECT_EQ(decoded.transfers.size(), 100U);
    EXPECT_EQ(decoded.framesLost, 0U);
}

} // namespace
