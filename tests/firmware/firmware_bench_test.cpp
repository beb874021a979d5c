// The capture device's firmware on a simulated ATmega328P: hosts drive the LCD bus with realistic
// timing, and every byte the board sends must be the acknowledgement followed by exactly the frames
// the device-side encoder makes for the same bus cycles.

#include "tests/firmware/bus_host.h"
#include "tests/firmware/bus_latch.h"
#include "tests/firmware/simulated_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessary_test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStart = 0xF5;
constexpr std::uint8_t kAcknowledge = 0x5F;
constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kUs = 1'000;

Bytes Acknowledged(const Bytes& frames) {
    Bytes stream(frames.size() + 1);
    stream[0] = kAcknowledge;
    std::copy(frames.begin(), frames.end(), stream.begin() + 1);
    return stream;
}

// The Arduino library's power-on init of a 4-bit host, then its setup calls.
void FourBitInit(CBusHost& host) {
    host.WakeUpFourBit();
    host.Instruction(0x28);
    host.Instruction(0x0C);
    host.Instruction(0x01);
    host.Wait(2 * kMs);
    host.Instruction(0x06);
}

void FourBitInitAndText(CBusHost& host) {
    FourBitInit(host);
    host.Text("Hello, 4-bit!");
    host.Instruction(0xC0);
    host.Text("\xDF\x7E line 2 \xFF");
}

// An 8-bit host that reads the busy flag before every write, and reads data back.
void EightBitWithBusyFlag(CBusHost& host) {
    for (int i = 0; i < 3; ++i) {
        host.Instruction(0x38);
        host.Wait(4'500 * kUs);
    }
    const Bytes program{0x08, 0x01, 0x06, 0x0C, 0x80};
    std::uint8_t address = 0;
    auto busyThen = [&](bool rs, std::uint8_t value) {
        host.Read(false, static_cast<std::uint8_t>(0x80 | address));
        host.Read(false, static_cast<std::uint8_t>(0x80 | address));
        host.Read(false, address);
        host.Write(rs, value);
    };
    for (const std::uint8_t instruction : program) {
        busyThen(false, instruction);
    }
    for (const char c : std::string("8-bit host")) {
        busyThen(true, static_cast<std::uint8_t>(c));
        ++address;
    }
    busyThen(false, 0x80);
    host.Read(true, '8');
    host.Read(true, '-');
    busyThen(false, 0xC5);
    host.Text("~{}");
}

// Eight custom characters defined through set CGRAM address, then shown.
void CustomCharacters(CBusHost& host) {
    FourBitInit(host);
    for (std::uint8_t slot = 0; slot < 8; ++slot) {
        host.Instruction(static_cast<std::uint8_t>(0x40 | (slot << 3U)));
        for (std::uint8_t row = 0; row < 8; ++row) {
            host.Write(true, static_cast<std::uint8_t>(static_cast<unsigned>(slot * 8 + row) & 0x1FU));
        }
    }
    host.Instruction(0x80);
    for (std::uint8_t slot = 0; slot < 8; ++slot) {
        host.Write(true, slot);
    }
}

// Cycles one after another every 5.5 us, just above the shortest period the device keeps up with.
constexpr HostTiming kBackToBack{"BackToBack", 0, 60, 450, 4'990, 4'990, 360};

class FirmwareBench : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_board.IsLoaded()) << TESSARY_FIRMWARE_ELF;
        m_board.RunUntilNs(1 * kMs); // power-up
    }
    // Sends the start byte now; the host's first cycle comes a millisecond later.
    std::uint64_t Start() {
        m_board.Receive(kStart);
        return m_board.NowNs() + 1 * kMs;
    }
    void PlayAndDrain(CBusHost& host) {
        m_board.Play(host.TakeChanges());
        ASSERT_TRUE(m_board.RunUntilQuiet(2 * kMs));
    }
    // The sent bytes from the given position on.
    Bytes SentFrom(std::size_t position) const {
        const Bytes& sent = m_board.Sent();
        return {sent.begin() + static_cast<std::ptrdiff_t>(std::min(position, sent.size())), sent.end()};
    }

    CSimulatedBoard m_board{TESSARY_FIRMWARE_ELF};
};

TEST_F(FirmwareBench, StaysQuietAndBlinksSlowlyUntilTheStartByte) {
    CBusHost host(false, kFastDriver, 2 * kMs);
    host.Instruction(0x38);
    host.Text("not yet");
    m_board.Play(host.TakeChanges());
    m_board.RunUntilNs(1'100 * kMs);
    EXPECT_TRUE(m_board.Sent().empty());
    EXPECT_GE(m_board.LedChanges(), 2) << "blinking about once a second";
    EXPECT_LE(m_board.LedChanges(), 3);
}

struct SessionCase {
    const char* name;
    bool fourBitWiring;
    const HostTiming* timing;
    std::function<void(CBusHost&)> session;
};

void PrintTo(const SessionCase& sessionCase, std::ostream* out) {
    *out << sessionCase.name;
}

class FirmwareSession : public FirmwareBench, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(FirmwareSession, SendsTheAcknowledgementThenExactlyTheEncodersFrames) {
    const SessionCase& param = GetParam();
    m_board.SetLine(BusLine::WiringStrap, !param.fourBitWiring);
    CBusHost host(param.fourBitWiring, *param.timing, Start());
    param.session(host);
    PlayAndDrain(host);
    const Bytes expected = Acknowledged(host.Expected());
    EXPECT_EQ(m_board.Sent(), expected);
    const auto [sentAt, expectedAt] =
        std::mismatch(m_board.Sent().begin(), m_board.Sent().end(), expected.begin(), expected.end());
    EXPECT_EQ(sentAt, m_board.Sent().end()) << "first difference at byte " << sentAt - m_board.Sent().begin();
    EXPECT_TRUE(m_board.LedOn()) << "steady while capturing";
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, FirmwareSession,
    ::testing::Values(SessionCase{"FourBitArduinoLibrary", true, &kArduinoLibrary, FourBitInitAndText},
                      SessionCase{"FourBitFastDriver", true, &kFastDriver, FourBitInitAndText},
                      SessionCase{"EightBitBusyFlagReadsFastDriver", false, &kFastDriver, EightBitWithBusyFlag},
                      SessionCase{"EightBitBusyFlagReadsArduinoTiming", false, &kArduinoLibrary, EightBitWithBusyFlag},
                      SessionCase{"EightBitBusyFlagReadsBackToBack", false, &kBackToBack, EightBitWithBusyFlag},
                      SessionCase{"FourBitBackToBack", true, &kBackToBack, FourBitInitAndText},
                      SessionCase{"CustomCharactersArduinoLibrary", true, &kArduinoLibrary, CustomCharacters},
                      SessionCase{"CustomCharactersFastDriver", true, &kFastDriver, CustomCharacters}),
    [](const ::testing::TestParamInfo<SessionCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(FirmwareBench, EightBitWiringReportsAllDataLinesAndFourBitWiringMasksTheLowOnes) {
    // The same cycles on both wirings: the strap decides whether D3-D0 are reported.
    CBusHost host(false, kFastDriver, 0);
    for (const bool fourBit : {false, true}) {
        m_board.SetLine(BusLine::WiringStrap, !fourBit);
        const std::size_t from = m_board.Sent().size();
        host.Restart(Start());
        host.Write(true, 0x5A);
        host.Write(true, 0xA5);
        PlayAndDrain(host);
        const Bytes expected =
            fourBit ? Bytes{kAcknowledge, 0x02, 0x50, 0x02, 0xA0} : Bytes{kAcknowledge, 0x02, 0x5A, 0x02, 0xA5};
        EXPECT_EQ(SentFrom(from), expected) << (fourBit ? "4-bit wiring" : "8-bit wiring");
    }
}

TEST_F(FirmwareBench, SecondStartAnswersAgainAndTracksFromEightBitsAfresh) {
    m_board.SetLine(BusLine::WiringStrap, false);
    CBusHost host(true, kArduinoLibrary, Start());
    FourBitInitAndText(host);
    PlayAndDrain(host);
    ASSERT_EQ(m_board.Sent(), Acknowledged(host.TakeExpected()));

    // The host goes on in 4-bit mode; the device restarts at 8 bits, as the receiver does, so each
    // nibble is a frame of its own until a function set written as a nibble makes it 4 bits wide.
    const std::size_t from = m_board.Sent().size();
    host.Restart(Start());
    host.Text("AB");
    host.Instruction(0x28);
    host.Text("after");
    PlayAndDrain(host);
    const Bytes second = SentFrom(from);
    EXPECT_EQ(second, Acknowledged(host.Expected()));
    EXPECT_EQ(Bytes(second.begin() + 1, second.begin() + 5), (Bytes{0x02, 0x40, 0x02, 0x10})) << "'A' as two frames";
}

TEST_F(FirmwareBench, StartDropsWhatIsStillBuffered) {
    CBusHost host(false, kFastDriver, Start());
    host.Instruction(0x38);
    for (int i = 0; i < 400; ++i) {
        host.Write(true, static_cast<std::uint8_t>('a' + i % 26));
        host.Wait(5 * kUs);
    }
    m_board.Play(host.TakeChanges());
    const Bytes old = host.TakeExpected();
    ASSERT_LT(m_board.Sent().size(), old.size() / 2) << "most of the burst still waits in the ring";

    const std::size_t from = m_board.Sent().size();
    host.Restart(Start());
    host.Text("new");
    PlayAndDrain(host);
    // What left before the start byte is a prefix of the old stream (at most the byte in flight
    // more); after the acknowledgement only the new frames come.
    const Bytes fresh = Acknowledged(host.Expected());
    const Bytes& sent = m_board.Sent();
    ASSERT_GE(sent.size(), from + fresh.size());
    const std::size_t split = sent.size() - fresh.size();
    EXPECT_EQ(Bytes(sent.begin() + static_cast<std::ptrdiff_t>(split), sent.end()), fresh);
    EXPECT_LE(split, from + 2);
    ASSERT_GE(split, 1u);
    EXPECT_EQ(sent[0], kAcknowledge);
    EXPECT_TRUE(std::equal(sent.begin() + 1, sent.begin() + static_cast<std::ptrdiff_t>(split), old.begin()));
}

} // namespace

namespace {

// A host writing as fast as the device takes cycles: far faster than the line drains them.
constexpr HostTiming kBurstDriver{"BurstDriver", 0, 60, 450, 490, 10'000, 360};

TEST_F(FirmwareBench, BurstThatFitsTheRingArrivesWhole) {
    CBusHost host(false, kBurstDriver, Start());
    host.Instruction(0x38);
    for (int i = 0; i < 850; ++i) {
        host.Write(true, static_cast<std::uint8_t>(i));
    }
    PlayAndDrain(host);
    EXPECT_EQ(m_board.Sent(), Acknowledged(host.Expected()));
    EXPECT_TRUE(m_board.LedOn());
}

TEST_F(FirmwareBench, OverflowEndsTheStreamOnAWholeFrameAndBlinksFastUntilTheNextStart) {
    m_board.SetLine(BusLine::WiringStrap, false);
    CBusHost host(true, kBurstDriver, Start());
    FourBitInit(host);
    for (int i = 0; i < 1000; ++i) {
        host.Write(true, static_cast<std::uint8_t>(i));
    }
    PlayAndDrain(host);
    const Bytes& sent = m_board.Sent();
    const Bytes expected = Acknowledged(host.Expected());
    ASSERT_LT(sent.size(), expected.size()) << "the ring overflowed";
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), expected.begin())) << "what was sent is right";
    const auto& ends = host.FrameEnds();
    EXPECT_NE(std::find(ends.begin(), ends.end(), sent.size() - 1), ends.end())
        << "the stream stops after a whole 4-byte frame, not inside one: " << sent.size() - 1;

    // Quiet from then on, whatever the bus does, and the LED blinks four times a second.
    const std::size_t stopped = sent.size();
    const int changes = m_board.LedChanges();
    host.Text("lost");
    m_board.Play(host.TakeChanges());
    m_board.RunUntilNs(m_board.NowNs() + 1'000 * kMs);
    EXPECT_EQ(sent.size(), stopped);
    EXPECT_GE(m_board.LedChanges() - changes, 7);

    // The next start byte recovers: acknowledgement, 8-bit tracking, the LED steady.
    host.TakeExpected();
    host.Restart(Start());
    FourBitInit(host);
    host.Text("again");
    PlayAndDrain(host);
    EXPECT_EQ(Bytes(sent.begin() + static_cast<std::ptrdiff_t>(stopped), sent.end()), Acknowledged(host.Expected()));
    EXPECT_TRUE(m_board.LedOn());
}

} // namespace

namespace {

// A host on a fast microcontroller: every line it drives (RS, R/W, data) turns to other values
// 20 ns after each fall of E, the controller's own hold time and a little more. 4-bit hosts send
// the second nibble lowNs after the first.
struct FastHostCase {
    const char* name;
    bool fourBit;
    std::uint64_t pulseNs;
    std::uint64_t lowNs; // E low between the two nibbles of a 4-bit transfer
};

void PrintTo(const FastHostCase& hostCase, std::ostream* out) {
    *out << hostCase.name;
}

// The host's line changes for the given transfers from the given time on, and the frames the
// device must send for them.
std::vector<LineChange> FastHostSession(const FastHostCase& host, std::uint64_t t, const Bytes& values,
                                        Bytes& expected) {
    std::vector<LineChange> changes;
    CFrameEncoder encoder;
    auto dataLine = [](int bit) { return static_cast<BusLine>(static_cast<int>(BusLine::D0) + bit); };
    auto cycle = [&](bool rs, std::uint8_t lines) {
        changes.push_back({t, BusLine::RS, rs});
        changes.push_back({t, BusLine::RW, false});
        for (int bit = host.fourBit ? 4 : 0; bit < 8; ++bit) {
            changes.push_back({t, dataLine(bit), ((lines >> bit) & 1) != 0});
        }
        const std::uint64_t fall = t + 60 + host.pulseNs;
        changes.push_back({t + 60, BusLine::E, true});
        changes.push_back({fall, BusLine::E, false});
        changes.push_back({fall + 20, BusLine::RS, !rs});
        changes.push_back({fall + 20, BusLine::RW, true});
        for (int bit = host.fourBit ? 4 : 0; bit < 8; ++bit) {
            changes.push_back({fall + 20, dataLine(bit), ((lines >> bit) & 1) == 0});
        }
        encoder.Cycle(rs, false, static_cast<std::uint8_t>(host.fourBit ? lines & 0xF0U : lines), expected);
        t = fall;
    };
    if (host.fourBit) {
        cycle(false, 0x20); // function set for 4 bits, as a lone nibble
        t += 37 * kUs;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool rs = i % 3 != 0;
        cycle(rs, values[i]);
        if (host.fourBit) {
            t += host.lowNs - 60;
            cycle(rs, static_cast<std::uint8_t>(values[i] << 4U));
        }
        t += 37 * kUs + (i % 16) * 7; // the next transfer at every phase of the board's main loop
    }
    return changes;
}

class FastHost : public ::testing::TestWithParam<FastHostCase> {};

TEST_P(FastHost, IsReportedExactlyThroughALatchClockedByEAndWronglyWithout) {
    const FastHostCase& param = GetParam();
    Bytes values;
    for (int i = 0; i < 120; ++i) {
        values.push_back(static_cast<std::uint8_t>(i * 73 + 5));
    }
    for (const bool latched : {true, false}) {
        CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
        ASSERT_TRUE(board.IsLoaded());
        board.SetLine(BusLine::WiringStrap, !param.fourBit);
        board.RunUntilNs(1 * kMs);
        board.Receive(kStart);
        Bytes expected{kAcknowledge};
        const std::vector<LineChange> session = FastHostSession(param, board.NowNs() + 1 * kMs, values, expected);
        board.Play(latched ? ThroughLatch(session) : session);
        ASSERT_TRUE(board.RunUntilQuiet(2 * kMs));
        if (latched) {
            EXPECT_EQ(board.Sent(), expected) << "through the latch";
        } else {
            // The premise: straight onto the board this host is too fast for the firmware, so the
            // latch is what makes the difference above.
            EXPECT_NE(board.Sent(), expected) << "straight onto the board the host holds its lines too briefly";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, FastHost,
                         ::testing::Values(FastHostCase{"EightBitPulse450ns", false, 450, 0},
                                           FastHostCase{"EightBitPulse230ns", false, 230, 0},
                                           FastHostCase{"FourBitPulse450nsNibblesApart1us", true, 450, 1'000},
                                           FastHostCase{"FourBitPulse230nsNibblesApart600ns", true, 230, 600}),
                         [](const ::testing::TestParamInfo<FastHostCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
