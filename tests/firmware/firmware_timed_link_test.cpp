// The timed link on the simulated board: Tessary's request, the board's grant and rate switch, and
// its frames read by Tessary's own decoder, every transfer against the cycles the host made and the
// times its E fell.

#include "bus/nibble_pairing.h"
#include "link/timed_link.h"
#include "tests/firmware/bus_host.h"
#include "tests/firmware/simulated_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessary_test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kUs = 1'000;
const Bytes kRequest{0xF6, 0x54, 0x4C, 0x01, 0x01};
const Bytes kTimedStart{0xF7, 0xF7, 0xF7};
// The device's times count 4 us ticks of its Timer 1, read by the bus interrupt: 0.6 us after E
// falls, or up to 3 us later when the edge came while the previous cycle's interrupt ran.
constexpr std::uint64_t kResolutionNs = 4 * kUs;
constexpr std::uint64_t kLatencyNs = 3 * kUs;

struct Sink : ITimedLinkSink {
    void OnTransfer(const TimedTransfer& transfer, bool fourBit) override {
        transfers.push_back(transfer);
        fourBits.push_back(fourBit);
    }
    void OnIdentity(const TimedLinkIdentity& identity) override { identities.push_back(identity); }
    void OnLoss(const TimedLinkLoss& loss) override {
        losses.push_back(loss);
        lossAt.push_back(transfers.size());
    }
    void OnFramesLost(std::uint32_t frames) override { framesLost += frames; }

    std::vector<TimedTransfer> transfers;
    std::vector<bool> fourBits;
    std::vector<TimedLinkIdentity> identities;
    std::vector<TimedLinkLoss> losses;
    std::vector<std::size_t> lossAt; // how many transfers came before each loss
    std::uint32_t framesLost = 0;
};

// What the host's cycles are as transfers: its expected default frames are one control byte and
// one data byte per cycle, in the order of its E falls.
struct ExpectedTransfer {
    BusTransfer transfer;
    bool fourBit;
    std::uint64_t eFallNs;
};

std::vector<ExpectedTransfer> ExpectedTransfers(const CBusHost& host, const std::vector<LineChange>& changes,
                                                CNibblePairing& pairing) {
    std::vector<std::uint64_t> falls;
    for (const LineChange& change : changes) {
        if (change.line == BusLine::E && !change.level) {
            falls.push_back(change.ns);
        }
    }
    std::vector<ExpectedTransfer> expected;
    const Bytes& cycles = host.Expected();
    for (std::size_t i = 0; i + 1 < cycles.size() && i / 2 < falls.size(); i += 2) {
        const bool fourBit = !pairing.IsEightBit();
        const auto transfer = pairing.Cycle((cycles[i] & 2U) != 0, (cycles[i] & 1U) != 0, cycles[i + 1]);
        if (transfer) {
            expected.push_back({*transfer, fourBit, falls[i / 2]});
        }
    }
    return expected;
}

void FourBitInit(CBusHost& host) {
    host.WakeUpFourBit();
    host.Instruction(0x28);
    host.Instruction(0x0C);
    host.Instruction(0x01);
    host.Wait(2 * kMs);
    host.Instruction(0x06);
}

void FourBitText(CBusHost& host) {
    FourBitInit(host);
    host.Text("Hello, 4-bit!");
    host.Instruction(0xC0);
    host.Text("\xDF\x7E line 2 \xFF");
}

void EightBitWithReads(CBusHost& host) {
    for (int i = 0; i < 3; ++i) {
        host.Instruction(0x38);
        host.Wait(4'500 * kUs);
    }
    for (const std::uint8_t instruction : Bytes{0x08, 0x01, 0x06, 0x0C, 0x80}) {
        host.Read(false, 0x80);
        host.Write(false, instruction);
    }
    host.Text("8-bit host");
    host.Read(true, '8');
    host.Wait(3 * kMs); // long enough for a frame to close in between
    host.Text("~{}");
}

constexpr HostTiming kBackToBack{"BackToBack", 0, 60, 450, 4'990, 4'990, 360};
// The fast driver with its nibbles 1 us apart: the interrupt samples 0.5-0.75 us after E falls,
// depending on the main loop's instruction it waits for, so a host changing the lines 490 ns after
// the fall (kFastDriver) is on the edge on either link; sampling at the fall is a change of its own.
constexpr HostTiming kFastDriverHeld{"FastDriverHeld", 0, 60, 450, 1'000, 37'000, 360};

class TimedLinkBench : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_board.IsLoaded()) << TESSARY_FIRMWARE_ELF;
        m_board.RunUntilNs(1 * kMs);
    }
    void Send(const Bytes& bytes) {
        for (const std::uint8_t byte : bytes) {
            m_board.Receive(byte);
        }
    }
    // Request, grant, timed start; returns the time of the timed start and leaves the sent bytes
    // of the stream (from the identity's frame on) to Stream().
    std::uint64_t Negotiate(std::uint8_t rate = 1) {
        Bytes request = kRequest;
        request.back() = rate;
        Send(request);
        m_board.RunUntilNs(m_board.NowNs() + 2 * kMs);
        m_streamFrom = m_board.Sent().size();
        const std::uint64_t start = m_board.NowNs();
        Send(kTimedStart);
        m_board.RunUntilNs(m_board.NowNs() + 1 * kMs);
        return start;
    }
    Bytes Stream() const {
        const Bytes& sent = m_board.Sent();
        return {sent.begin() + static_cast<std::ptrdiff_t>(m_streamFrom), sent.end()};
    }
    Sink Decoded() const {
        Sink sink;
        CTimedLinkDecoder decoder(sink);
        decoder.Feed(Stream());
        return sink;
    }

    CSimulatedBoard m_board{TESSARY_FIRMWARE_ELF};
    std::size_t m_streamFrom = 0;
};

TEST_F(TimedLinkBench, GrantsTheRequestSwitchesToAMegabaudAndIdentifiesItself) {
    m_board.SetLine(BusLine::WiringStrap, false);
    Negotiate();
    EXPECT_EQ(Bytes(m_board.Sent().begin(), m_board.Sent().begin() + static_cast<std::ptrdiff_t>(m_streamFrom)),
              kRequest)
        << "the grant repeats the request: version 1 at 1,000,000 baud";
    const Sink sink = Decoded();
    ASSERT_EQ(sink.identities.size(), 1U);
    EXPECT_EQ(sink.identities[0], (TimedLinkIdentity{1, 1, 1, 0, 0, 1})) << "4-bit wiring by the strap";
    EXPECT_TRUE(sink.transfers.empty());
    EXPECT_EQ(sink.framesLost, 0U);
    // The grant's bytes leave at 115,200 baud, the stream's at 1,000,000: simavr paces its UART by
    // the rate, 11 bits a byte, and takes the next byte only when the last has left, so a byte
    // costs 11 us and the main loop's turn.
    const auto& at = m_board.SentAtNs();
    EXPECT_GT(at[1] - at[0], 85 * kUs);
    ASSERT_GE(at.size(), m_streamFrom + 3);
    EXPECT_LT(at[m_streamFrom + 2] - at[m_streamFrom + 1], 16 * kUs);
    EXPECT_GE(at[m_streamFrom + 2] - at[m_streamFrom + 1], 10 * kUs);
}

struct TimedCase {
    const char* name;
    bool fourBitWiring;
    const HostTiming* timing;
    std::function<void(CBusHost&)> session;
};

void PrintTo(const TimedCase& timedCase, std::ostream* out) {
    *out << timedCase.name;
}

class TimedLinkSession : public TimedLinkBench, public ::testing::WithParamInterface<TimedCase> {};

TEST_P(TimedLinkSession, EveryTransferArrivesWithTheTimeItsEFell) {
    const TimedCase& param = GetParam();
    m_board.SetLine(BusLine::WiringStrap, !param.fourBitWiring);
    const std::uint64_t start = Negotiate();
    CBusHost host(param.fourBitWiring, *param.timing, m_board.NowNs() + 1 * kMs);
    param.session(host);
    const std::vector<LineChange> changes = host.Changes();
    m_board.Play(host.TakeChanges());
    m_board.RunUntilNs(m_board.NowNs() + 5 * kMs);
    CNibblePairing pairing;
    const std::vector<ExpectedTransfer> expected = ExpectedTransfers(host, changes, pairing);
    const Sink sink = Decoded();
    EXPECT_EQ(sink.framesLost, 0U);
    EXPECT_TRUE(sink.losses.empty());
    ASSERT_EQ(sink.transfers.size(), expected.size());
    // One offset for all: the moment the device's clock started, between the timed start's first
    // byte and a little after its last; every time within one tick and the interrupt's latency.
    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sink.transfers[i].transfer, expected[i].transfer) << "transfer " << i;
        EXPECT_EQ(sink.fourBits[i], expected[i].fourBit) << "transfer " << i;
        ASSERT_TRUE(sink.transfers[i].timeNs.has_value());
        const std::uint64_t clockStart = expected[i].eFallNs - *sink.transfers[i].timeNs;
        lowest = std::min(lowest, clockStart);
        highest = std::max(highest, clockStart);
    }
    EXPECT_LE(highest - lowest, kResolutionNs + kLatencyNs);
    EXPECT_GE(lowest, start);
    EXPECT_LE(highest, start + 500 * kUs);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, TimedLinkSession,
    ::testing::Values(TimedCase{"FourBitArduinoLibrary", true, &kArduinoLibrary, FourBitText},
                      TimedCase{"FourBitFastDriverHeld", true, &kFastDriverHeld, FourBitText},
                      TimedCase{"FourBitBackToBack", true, &kBackToBack, FourBitText},
                      TimedCase{"EightBitReadsFastDriver", false, &kFastDriver, EightBitWithReads},
                      TimedCase{"EightBitReadsBackToBack", false, &kBackToBack, EightBitWithReads}),
    [](const ::testing::TestParamInfo<TimedCase>& caseInfo) { return std::string(caseInfo.param.name); });

struct BusyCase {
    const char* name;
    bool fourBit;
    std::uint64_t periodNs;
};

void PrintTo(const BusyCase& busyCase, std::ostream* out) {
    *out << busyCase.name;
}

class TimedLinkBusyHost : public TimedLinkBench, public ::testing::WithParamInterface<BusyCase> {};

// A host writing without a pause at a rate the line carries with little to spare, for longer than
// Timer 1 takes to wrap twice: every frame full (32 records) and built while the last one leaves,
// every transfer with a one-byte delta; each one arrives, in order, at the time its E fell.
TEST_P(TimedLinkBusyHost, EveryTransferArrivesInFullFramesWithItsTime) {
    const BusyCase& param = GetParam();
    m_board.SetLine(BusLine::WiringStrap, !param.fourBit);
    Negotiate();
    const std::uint64_t perTransfer = param.fourBit ? 2 * 510 + 1'000 : 510;
    const HostTiming timing{"Busy", 0, 60, 450, 1'000, param.periodNs - perTransfer, 360};
    CBusHost host(param.fourBit, timing, m_board.NowNs() + 1 * kMs);
    if (param.fourBit) {
        host.Nibble(0x2);
    }
    for (int i = 0; host.Now() < m_board.NowNs() + 600 * kMs; ++i) {
        host.Write(true, static_cast<std::uint8_t>(i * 37)); // data, so the width stays; zeros too
    }
    const std::vector<LineChange> changes = host.Changes();
    m_board.Play(host.TakeChanges());
    m_board.RunUntilNs(m_board.NowNs() + 10 * kMs);
    CNibblePairing pairing;
    const std::vector<ExpectedTransfer> expected = ExpectedTransfers(host, changes, pairing);
    const Sink sink = Decoded();
    EXPECT_EQ(sink.framesLost, 0U);
    EXPECT_TRUE(sink.losses.empty());
    ASSERT_EQ(sink.transfers.size(), expected.size());
    const std::uint64_t clock = expected[0].eFallNs - *sink.transfers[0].timeNs;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(sink.transfers[i].transfer, expected[i].transfer) << "transfer " << i;
        const auto offset = static_cast<std::int64_t>(expected[i].eFallNs - clock - *sink.transfers[i].timeNs);
        ASSERT_LE(std::abs(offset), static_cast<std::int64_t>(kResolutionNs + kLatencyNs)) << "transfer " << i;
    }
    const Bytes stream = Stream();
    const auto frames = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), 0));
    EXPECT_LE(frames, expected.size() / 32 + 3) << "frames close full, not on their 2 ms";
}

// Well above what frames encoded only at their close sustained (13,316 8-bit and 11,520 4-bit
// transfers a second), and some 20 % under the rates measured now (docs/capture-device.md).
INSTANTIATE_TEST_SUITE_P(Rates, TimedLinkBusyHost,
                         ::testing::Values(BusyCase{"EightBit20000PerSecond", false, 50'000},
                                           BusyCase{"FourBit18000PerSecond", true, 55'000}),
                         [](const ::testing::TestParamInfo<BusyCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(TimedLinkBench, TheArduinoLibrarysPaceForTenSecondsLosesNothing) {
    m_board.SetLine(BusLine::WiringStrap, false);
    Negotiate();
    CBusHost host(true, kArduinoLibrary, m_board.NowNs() + 1 * kMs);
    FourBitInit(host);
    std::size_t expectedCount = 0;
    CNibblePairing pairing; // across the slices, as the device follows the width
    Sink sink;
    CTimedLinkDecoder decoder(sink);
    std::size_t fed = m_streamFrom;
    // Played in slices, the host rewriting the whole display in loop() without a pause.
    while (host.Now() < 10'000 * kMs) {
        host.Instruction(0x80);
        host.Text("0123456789abcdef");
        host.Instruction(0xC0);
        host.Text("fedcba9876543210");
        const std::vector<LineChange> changes = host.Changes();
        expectedCount += ExpectedTransfers(host, changes, pairing).size();
        host.TakeExpected();
        m_board.Play(host.TakeChanges());
        const Bytes& sent = m_board.Sent();
        decoder.Feed(std::span(sent).subspan(fed));
        fed = sent.size();
    }
    m_board.RunUntilNs(m_board.NowNs() + 5 * kMs);
    decoder.Feed(std::span(m_board.Sent()).subspan(fed));
    EXPECT_TRUE(sink.losses.empty());
    EXPECT_EQ(sink.framesLost, 0U);
    EXPECT_EQ(sink.transfers.size(), expectedCount);
    EXPECT_GE(sink.identities.size(), 2U) << "repeated every 256th frame";
    EXPECT_GT(expectedCount, 10U * 2'000U) << "more than the default link's 115,200 baud carries at 4 bits";
}

TEST_F(TimedLinkBench, AtTheOldRateAnOverflowIsReportedAndTheStreamGoesOn) {
    m_board.SetLine(BusLine::WiringStrap, false);
    const std::uint64_t start = Negotiate(0);
    CBusHost host(true, kArduinoLibrary, m_board.NowNs() + 1 * kMs);
    FourBitInit(host);
    while (host.Now() < 2'000 * kMs) {
        host.Instruction(0x80);
        host.Text("0123456789abcdef");
        host.Instruction(0xC0);
        host.Text("fedcba9876543210");
    }
    // Then a pause the ring drains in, and a few more: whatever the last loss, the stream goes on.
    host.Wait(200 * kMs);
    host.Instruction(0x80);
    host.Text("after");
    const std::vector<LineChange> changes = host.Changes();
    CNibblePairing pairing;
    const std::vector<ExpectedTransfer> expected = ExpectedTransfers(host, changes, pairing);
    m_board.Play(host.TakeChanges());
    m_board.RunUntilNs(m_board.NowNs() + 500 * kMs);
    const Sink sink = Decoded();
    EXPECT_EQ(sink.framesLost, 0U);
    ASSERT_FALSE(sink.losses.empty()) << "the host outruns 115,200 baud";
    // Every transfer that arrived is the host's next one once the reported losses are skipped, and
    // each loss's times are those of the transfers it stands for.
    ASSERT_FALSE(sink.transfers.empty());
    const std::uint64_t clock = expected[0].eFallNs - *sink.transfers[0].timeNs; // before any loss
    EXPECT_GE(clock, start);
    std::size_t next = 0;
    std::size_t loss = 0;
    for (std::size_t i = 0; i <= sink.transfers.size(); ++i) {
        for (; loss < sink.losses.size() && sink.lossAt[loss] == i; ++loss) {
            const TimedLinkLoss& lost = sink.losses[loss];
            ASSERT_LE(next + lost.transfers, expected.size());
            // The times are those of the first and the last lost cycle: a nibble cycle (110 us
            // here) before the fall of a 4-bit transfer's last one at most.
            const auto firstAt = static_cast<std::int64_t>(expected[next].eFallNs - clock) -
                                 static_cast<std::int64_t>(std::uint64_t{lost.firstUs} * 1000U);
            const auto lastAt = static_cast<std::int64_t>(expected[next + lost.transfers - 1].eFallNs - clock) -
                                static_cast<std::int64_t>(std::uint64_t{lost.lastUs} * 1000U);
            for (const std::int64_t at : {firstAt, lastAt}) {
                EXPECT_GE(at, -static_cast<std::int64_t>(kResolutionNs + kLatencyNs));
                EXPECT_LE(at, static_cast<std::int64_t>(kResolutionNs + kLatencyNs + 120 * kUs));
            }
            next += lost.transfers;
        }
        if (i < sink.transfers.size()) {
            ASSERT_LT(next, expected.size());
            ASSERT_EQ(sink.transfers[i].transfer, expected[next].transfer) << "transfer " << i;
            ++next;
        }
    }
    EXPECT_EQ(next, expected.size());
    EXPECT_GT(sink.lossAt.front(), 100U);
    EXPECT_LT(sink.lossAt.back(), sink.transfers.size()) << "transfers arrive after the last loss";
}

TEST_F(TimedLinkBench, TheStartByteEndsTheTimedLinkWithTheDefaultAcknowledgement) {
    Negotiate();
    const std::size_t from = m_board.Sent().size();
    const std::uint64_t startNs = m_board.NowNs();
    m_board.Receive(0xF5);
    m_board.RunUntilNs(m_board.NowNs() + 8 * kMs);
    CBusHost host(false, kFastDriver, m_board.NowNs() + 1 * kMs);
    host.Write(true, 0x5A);
    m_board.Play(host.TakeChanges());
    m_board.RunUntilNs(m_board.NowNs() + 2 * kMs);
    const Bytes& sent = m_board.Sent();
    const Bytes after(sent.begin() + static_cast<std::ptrdiff_t>(from), sent.end());
    ASSERT_EQ(after, (Bytes{0x5F, 0x02, 0x5A}));
    EXPECT_GE(m_board.SentAtNs()[from] - startNs, 5 * kMs) << "time for the PC's adapter to switch back first";
    EXPECT_GT(m_board.SentAtNs()[from + 2] - m_board.SentAtNs()[from + 1], 80 * kUs) << "back at 115,200 baud";
}

TEST_F(TimedLinkBench, WithoutTheTimedStartTheDeviceReturnsToTheDefaultLink) {
    Send(kRequest);
    m_board.RunUntilNs(m_board.NowNs() + 600 * kMs);
    const std::size_t from = m_board.Sent().size();
    EXPECT_EQ(from, kRequest.size());
    m_board.Receive(0xF5);
    CBusHost host(false, kFastDriver, m_board.NowNs() + 1 * kMs);
    host.Write(false, 0x38);
    m_board.Play(host.TakeChanges());
    m_board.RunUntilNs(m_board.NowNs() + 2 * kMs);
    const Bytes& sent = m_board.Sent();
    EXPECT_EQ(Bytes(sent.begin() + static_cast<std::ptrdiff_t>(from), sent.end()), (Bytes{0x5F, 0x00, 0x38}));
    EXPECT_GT(m_board.SentAtNs()[from + 2] - m_board.SentAtNs()[from + 1], 80 * kUs);
}

TEST_F(TimedLinkBench, AQuietBusStillGetsAFrameEverySecond) {
    Negotiate();
    m_board.RunUntilNs(m_board.NowNs() + 3'500 * kMs);
    const Sink sink = Decoded();
    EXPECT_EQ(sink.framesLost, 0U);
    EXPECT_TRUE(sink.transfers.empty());
    // The identity's frame and three time-only ones; the decoder reads them without complaint.
    const Bytes stream = Stream();
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 0), 4);
}

} // namespace
