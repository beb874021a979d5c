// The capture firmware's I2C mode on a simulated board: a Wire-based host on a second simulated
// board prints to a backpack LCD (and talks to another device, reads the expander back, uses a
// repeated start); its TWI traffic, made into SDA/SCL waveforms (i2c_waveform.h: a model of the
// bus built from simavr's byte events), drives the capture board's A4 and A5. Every byte the
// capture board sends must be the acknowledgement and then exactly the frames of the E falls the
// host's expander made. Hand-written traffic covers what the host does not do.

#include "tests/firmware/i2c_capture_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace tessary_test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint8_t kStart = 0xF5;
constexpr std::uint8_t kAcknowledge = 0x5F;

std::string Line(const CModuleController& module, int line) {
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += static_cast<char>(module.Ddram()[static_cast<std::size_t>(line * CModuleController::kLineLength2 + i)]);
    }
    return text;
}

std::size_t FirstDifference(const Bytes& sent, const Bytes& expected) {
    return static_cast<std::size_t>(std::mismatch(sent.begin(), sent.end(), expected.begin(), expected.end()).first -
                                    sent.begin());
}

struct HostCase {
    const char* name;
    bool fast;
    bool d0Rs4;
    std::uint64_t runMs;
};

void PrintTo(const HostCase& hostCase, std::ostream* out) {
    *out << hostCase.name;
}

class I2cWireHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(I2cWireHost, IsCapturedByteExact) {
    const HostCase& param = GetParam();
    CI2cCaptureRig rig(I2cHostOptions{param.fast, param.d0Rs4, {}});
    ASSERT_TRUE(rig.IsLoaded());
    ASSERT_TRUE(rig.RunUntilNs(param.runMs * kMs));
    ASSERT_TRUE(rig.Drain());

    const Bytes expected = rig.Expected();
    ASSERT_GT(expected.size(), 1000U) << "the host printed";
    EXPECT_EQ(rig.Reference(), expected) << "the waveform decodes to what the host wrote";
    const Bytes& sent = rig.Capture().Sent();
    EXPECT_EQ(sent.size(), expected.size());
    EXPECT_EQ(FirstDifference(sent, expected), expected.size()) << "first difference";
    EXPECT_TRUE(rig.Capture().LedOn()) << "steady while capturing";

    // The traffic had everything it is meant to have, and the host printed.
    const I2cTraffic& traffic = rig.Host().Traffic();
    EXPECT_GT(traffic.repeatedStarts, 0U);
    EXPECT_GT(traffic.expanderReads, 0U);
    EXPECT_GT(traffic.otherBytes, 0U);
    EXPECT_GT(traffic.unanswered, 0U);
    EXPECT_EQ(Line(rig.Host().Module(), 0).substr(0, 6), "count ");
    const I2cClock clock = rig.Host().Clock();
    EXPECT_EQ(clock.lowNs + clock.highNs, param.fast ? 2'500U : 10'000U) << "the host's SCL period";
}

INSTANTIATE_TEST_SUITE_P(Hosts, I2cWireHost,
                         ::testing::Values(HostCase{"Standard100kHzForTenSeconds", false, false, 10'000},
                                           HostCase{"Standard400kHz", true, false, 1'000},
                                           HostCase{"D0Rs4At0x3F100kHz", false, true, 1'000},
                                           HostCase{"D0Rs4At0x3F400kHz", true, true, 1'000}),
                         [](const ::testing::TestParamInfo<HostCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The address and layout fixed in the EEPROM: the right ones capture as found ones do, another
// address captures nothing.
struct EepromCase {
    const char* name;
    Bytes eeprom;
    bool captures;
};

void PrintTo(const EepromCase& eepromCase, std::ostream* out) {
    *out << eepromCase.name;
}

class I2cEeprom : public ::testing::TestWithParam<EepromCase> {};

TEST_P(I2cEeprom, FixesTheExpander) {
    const EepromCase& param = GetParam();
    CI2cCaptureRig rig(I2cHostOptions{}, param.eeprom);
    ASSERT_TRUE(rig.IsLoaded());
    ASSERT_TRUE(rig.RunUntilNs(300 * kMs));
    ASSERT_TRUE(rig.Drain());
    const Bytes expected = rig.Expected();
    ASSERT_GT(expected.size(), 100U);
    EXPECT_EQ(rig.Capture().Sent(), param.captures ? expected : Bytes{kAcknowledge});
}

INSTANTIATE_TEST_SUITE_P(Addresses, I2cEeprom,
                         ::testing::Values(EepromCase{"Its0x27Standard", {0x27, 0}, true},
                                           EepromCase{"Its0x27AnyLayout", {0x27, 0xFF}, true},
                                           EepromCase{"Another0x3F", {0x3F, 0}, false},
                                           EepromCase{"StandardLayoutAnyAddress", {0xFF, 0}, true}),
                         [](const ::testing::TestParamInfo<EepromCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// Hand-written traffic around an LCD at 0x27 with the standard layout: what the capture board
// sends must be what the reference decoder makes of the same waveform, which must have cycles.
struct ScriptCase {
    const char* name;
    std::function<void(CI2cScript&)> traffic;
};

void PrintTo(const ScriptCase& scriptCase, std::ostream* out) {
    *out << scriptCase.name;
}

constexpr std::uint8_t kLcd = 0x27;
constexpr std::uint64_t kPauseNs = 4'000;

void Lcd(CI2cScript& script, bool isData, std::uint8_t value) {
    script.Lcd(kLcd, 0x04, 0x01, false, isData, value);
}

// The 4-bit init's function sets, then text.
void LcdInit(CI2cScript& script) {
    script.Write(kLcd, {0x00});
    for (const std::uint8_t nibble : Bytes{0x30, 0x30, 0x30, 0x20}) {
        script.Write(kLcd, {nibble});
        script.Write(kLcd, {static_cast<std::uint8_t>(nibble | 0x04)});
        script.Write(kLcd, {nibble});
    }
    Lcd(script, false, 0x28);
    Lcd(script, false, 0x0C);
}

void Text(CI2cScript& script, const std::string& text) {
    for (const char c : text) {
        Lcd(script, true, static_cast<std::uint8_t>(c));
    }
}

const ScriptCase kScripts[] = {
    {"AnotherExpanderPulsingItsBit2IsIgnored",
     [](CI2cScript& s) {
         LcdInit(s);
         for (int i = 0; i < 8; ++i) {
             s.Write(0x20, {0xFF});
             s.Write(0x20, {0xFB}); // bit 2 falls alone, as an E would
             Text(s, "ab");
         }
     }},
    {"ReadsFromTheExpanderAreNoCycles",
     [](CI2cScript& s) {
         LcdInit(s);
         for (int i = 0; i < 8; ++i) {
             s.Read(kLcd, {0xF4, 0xF0, 0xF4, 0xF0}); // its pins, with P2 up and down
             Text(s, "r");
         }
     }},
    {"RepeatedStartsIntoAndOutOfTheExpander",
     [](CI2cScript& s) {
         LcdInit(s);
         for (int i = 0; i < 8; ++i) {
             s.Write(0x68, {0x00}, true, false);
             s.Write(kLcd, {0x40 | 0x01, 0x44 | 0x01, 0x40 | 0x01}, true, false); // 'A' high nibble in one
             s.Write(kLcd, {0x10 | 0x01}, true, false);
             s.Read(0x68, {0x12, 0x34});
             s.Write(kLcd, {0x11, 0x15, 0x11});
         }
     }},
    {"BytesNotAcknowledgedChangeNoOutputs",
     [](CI2cScript& s) {
         LcdInit(s);
         for (int i = 0; i < 8; ++i) {
             s.Write(kLcd, {0x55, 0x51}, false); // E up and down, but nobody took them
             Text(s, "n");
         }
     }},
};

class I2cScriptTraffic : public ::testing::TestWithParam<std::tuple<ScriptCase, bool>> {};

TEST_P(I2cScriptTraffic, IsReportedAsTheReferenceDecodesIt) {
    const auto& [script, fast] = GetParam();
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    ASSERT_TRUE(board.IsLoaded());
    board.SetLine(tessary_test::BusLine::ModeStrap, false);
    board.SetLine(kSdaPin, true);
    board.SetLine(kSclPin, true);
    board.RunUntilNs(1 * kMs);
    board.Receive(kStart);
    // 100 kHz with no time between a byte and the next; 400 kHz with the pause an AVR's TWI
    // makes after each byte while its interrupt loads the next (bytes back to back at 400 kHz
    // are beyond the firmware: see the guide's limits).
    CI2cScript traffic(I2cBusModel{}, I2cClock::FromRate(fast ? 400'000 : 100'000), 2 * kMs, fast ? kPauseNs : 0);
    script.traffic(traffic);

    struct Frames final : ICycleSink {
        void OnCycle(const BusCycle& cycle) override { encoder.Cycle(cycle.rs, cycle.rw, cycle.dataLines, bytes); }
        CFrameEncoder encoder;
        Bytes bytes{kAcknowledge};
    } frames;
    CExpanderBus reference(kLcd, *FindExpanderLayout("standard"), frames);
    for (const I2cChange& change : traffic.TakeChanges()) {
        reference.Change(change);
    }
    reference.Flush();
    ASSERT_GT(frames.bytes.size(), 40U);

    board.Play(traffic.TakePins());
    ASSERT_TRUE(board.RunUntilQuiet(5 * kMs));
    EXPECT_EQ(board.Sent(), frames.bytes);
}

INSTANTIATE_TEST_SUITE_P(Scripts, I2cScriptTraffic,
                         ::testing::Combine(::testing::ValuesIn(kScripts), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<ScriptCase, bool>>& caseInfo) {
                             return std::string(std::get<0>(caseInfo.param).name) +
                                    (std::get<1>(caseInfo.param) ? "400kHzWithPauses" : "100kHzBackToBack");
                         });

// A driver that raises and lowers E in one transaction, at 400 kHz with the pauses of an AVR's
// TWI, makes frames faster than the line carries them: the stream stops on a whole transfer, the
// LED blinks fast, and the next start byte recovers.
TEST(I2cMode, OverflowStopsOnAWholeTransferAndTheNextStartRecovers) {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    ASSERT_TRUE(board.IsLoaded());
    board.SetLine(tessary_test::BusLine::ModeStrap, false);
    board.SetLine(kSdaPin, true);
    board.SetLine(kSclPin, true);
    board.RunUntilNs(1 * kMs);
    board.Receive(kStart);
    CI2cScript traffic(I2cBusModel{}, I2cClock::FromRate(400'000), 2 * kMs, kPauseNs);
    LcdInit(traffic);
    for (int i = 0; i < 3'000; ++i) {
        const auto lines = static_cast<std::uint8_t>((i * 16) | 0x01);
        traffic.Write(kLcd, {static_cast<std::uint8_t>(lines | 0x04), lines});
    }
    struct Frames final : ICycleSink {
        void OnCycle(const BusCycle& cycle) override { encoder.Cycle(cycle.rs, cycle.rw, cycle.dataLines, bytes); }
        CFrameEncoder encoder;
        Bytes bytes{kAcknowledge};
    } frames;
    CExpanderBus reference(kLcd, *FindExpanderLayout("standard"), frames);
    for (const I2cChange& change : traffic.TakeChanges()) {
        reference.Change(change);
    }
    reference.Flush();
    board.Play(traffic.TakePins());
    ASSERT_TRUE(board.RunUntilQuiet(5 * kMs));

    const Bytes sent = board.Sent();
    ASSERT_LT(sent.size(), frames.bytes.size()) << "the ring overflowed";
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), frames.bytes.begin())) << "what was sent is right";
    // The init's six lone nibbles (2-byte frames, 8-bit interface) and its two instructions, then
    // 4-byte frames: the stream ends after a whole one.
    constexpr std::size_t kInitBytes = 1 + 6 * 2 + 2 * 4;
    EXPECT_EQ((sent.size() - kInitBytes) % 4, 0U) << sent.size();
    const int changes = board.LedChanges();
    board.RunUntilNs(board.NowNs() + 1'000 * kMs);
    EXPECT_GE(board.LedChanges() - changes, 7) << "blinking four times a second";

    const std::size_t stopped = sent.size();
    board.Receive(kStart);
    CI2cScript again(I2cBusModel{}, I2cClock::FromRate(400'000), board.NowNs() + 1 * kMs, kPauseNs);
    Lcd(again, false, 0x28);
    board.Play(again.TakePins());
    ASSERT_TRUE(board.RunUntilQuiet(5 * kMs));
    EXPECT_EQ(Bytes(board.Sent().begin() + static_cast<std::ptrdiff_t>(stopped), board.Sent().end()),
              (Bytes{kAcknowledge, 0x00, 0x20, 0x00, 0x80}))
        << "at 8 bits again: each nibble a frame";
    EXPECT_TRUE(board.LedOn());
}

// Without the strap the board reads the parallel bus: the same waveform on A4/A5 is R/W and RS
// changing with no E, so nothing is reported.
TEST(I2cMode, OnlyWithTheStrap) {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    ASSERT_TRUE(board.IsLoaded());
    board.RunUntilNs(1 * kMs);
    board.Receive(kStart);
    CI2cScript traffic(I2cBusModel{}, I2cClock::FromRate(100'000), 2 * kMs);
    LcdInit(traffic);
    board.Play(traffic.TakePins());
    ASSERT_TRUE(board.RunUntilQuiet(5 * kMs));
    EXPECT_EQ(board.Sent(), Bytes{kAcknowledge});
}

} // namespace
