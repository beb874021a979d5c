// The device-side encoder and the scenarios, checked against the receiver's own decoder and model.

#include "lcd/lcd_controller.h"
#include "lcd/module_controller.h"
#include "link/bus_frame.h"
#include "link/frame_encoder.h"
#include "tools/device/scenario.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The receiver's side: groups bytes by the controller's width, as the poller does.
std::vector<BusTransfer> Receive(const Bytes& stream, CLcdController& controller) {
    std::vector<BusTransfer> transfers;
    std::size_t at = 0;
    for (;;) {
        const bool eightBit = controller.IsEightBitInterface();
        const std::size_t size = CBusFrameDecoder::FrameSize(eightBit);
        if (stream.size() - at < size) {
            return transfers;
        }
        transfers.push_back(CBusFrameDecoder::Decode(std::span(stream).subspan(at, size), eightBit));
        controller.Execute(transfers.back());
        controller.RefreshVisibleRows();
        at += size;
    }
}

TEST(FrameEncoder, EightBitHostSendsTwoBytesPerTransfer) {
    CFrameEncoder encoder;
    Bytes out;
    encoder.Transfer({false, false, 0x38}, out);
    encoder.Transfer({true, false, 0x41}, out);
    encoder.Transfer({false, true, 0x05}, out);
    encoder.Transfer({true, true, 0xC5}, out);
    EXPECT_EQ(out, (Bytes{0x00, 0x38, 0x02, 0x41, 0x01, 0x05, 0x03, 0xC5}));
    EXPECT_TRUE(encoder.IsEightBitInterface());
}

TEST(FrameEncoder, FunctionSetChangesTheWidthFromTheNextFrameOn) {
    CFrameEncoder encoder;
    Bytes out;
    encoder.Transfer({false, false, 0x28}, out); // still one 8-bit frame
    encoder.Transfer({true, false, 0x41}, out);  // now two nibble cycles
    encoder.Transfer({false, true, 0x28}, out);  // a read of 0x28 is no function set
    encoder.Transfer({false, false, 0x30}, out); // back to 8 bits, after this frame
    encoder.Transfer({true, false, 0x42}, out);
    EXPECT_EQ(out,
              (Bytes{0x00, 0x28, 0x02, 0x40, 0x02, 0x10, 0x01, 0x20, 0x01, 0x80, 0x00, 0x30, 0x00, 0x00, 0x02, 0x42}));
}

TEST(FrameEncoder, FourBitInitNibblesGoOutAsEightBitFrames) {
    CFrameEncoder encoder;
    Bytes out;
    for (const std::uint8_t nibble : std::array<std::uint8_t, 4>{0x3, 0x3, 0x3, 0x2}) {
        EXPECT_TRUE(encoder.IsEightBitInterface());
        EncodeStep(DeviceStep::Nibble(nibble), encoder, out);
    }
    EXPECT_FALSE(encoder.IsEightBitInterface());
    EXPECT_EQ(out, (Bytes{0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x20}));
    // Init again from the 4-bit state: the first two nibbles pair up into 0x33, which is 8-bit.
    out.clear();
    EncodeStep(DeviceStep::Nibble(0x3), encoder, out);
    EXPECT_TRUE(encoder.HasPendingNibble());
    EncodeStep(DeviceStep::Nibble(0x3), encoder, out);
    EXPECT_TRUE(encoder.IsEightBitInterface());
    EXPECT_EQ(out, (Bytes{0x00, 0x30, 0x00, 0x30}));
    encoder.Restart();
    EXPECT_TRUE(encoder.IsEightBitInterface());
    EXPECT_FALSE(encoder.HasPendingNibble());
}

// Plays the demo's steps until its pauses add up to at least ms of bus time; each step goes to
// onStep. The step that reaches ms is the last one played.
template <class OnStep> void PlayDemoFor(CDemoScenario& demo, std::uint32_t ms, OnStep onStep) {
    for (std::uint32_t elapsed = 0; elapsed < ms;) {
        const DeviceStep step = *demo.Next();
        elapsed += step.kind == DeviceStep::Kind::Pause ? step.pauseMs : 0;
        onStep(step);
    }
}

// The round's show lasts under ten seconds; the first clock tick comes a second after it.
constexpr std::uint32_t kFirstRoundMs = 9'500;
const std::string kClockRow = "\x05   12:34:56   " + std::string(1, '\0'); // clock face ... bell

// The demo's first round, sent by the device and read by the receiver, gives the same transfers
// and leaves the banner and the clock between two custom characters on the panel.
TEST(DemoScenario, DecodesIntoTheBannerAndTheClock) {
    CDemoScenario demo([] { return std::string("12:34:56"); });
    demo.Restart();
    CFrameEncoder encoder;
    Bytes stream;
    std::vector<BusTransfer> sent;
    PlayDemoFor(demo, kFirstRoundMs, [&](const DeviceStep& step) {
        if (step.kind == DeviceStep::Kind::Transfer || step.kind == DeviceStep::Kind::Cycle) {
            sent.push_back(step.transfer); // lone cycles while 8 bits wide are whole transfers
        }
        EncodeStep(step, encoder, stream);
    });
    CLcdController controller;
    controller.Reset();
    EXPECT_EQ(Receive(stream, controller), sent);
    const auto row = [&controller](int r) {
        const auto codes = controller.VisibleRow(r);
        return std::string(codes.begin(), codes.end());
    };
    EXPECT_EQ(row(0), "  Tessary demo  ");
    EXPECT_EQ(row(1), kClockRow);
    EXPECT_TRUE(controller.IsDisplayOn());
    EXPECT_FALSE(controller.IsEightBitInterface());
}

// What the module view shows of the first round: every custom character defined and on the glass,
// the cursor walking under them, the blinking block, a display shift left and back; then the
// clock with the cursor off and the display unshifted. The busy-flag reads report the counter.
TEST(DemoScenario, ShowsCustomCharactersTheCursorTheBlinkAndADisplayShift) {
    CDemoScenario demo([] { return std::string("12:34:56"); });
    demo.Restart();
    CModuleController module;
    std::set<int> cursorAt;
    std::set<int> shifts;
    bool blinked = false;
    std::string customShown;
    bool readsMatch = true;
    PlayDemoFor(demo, kFirstRoundMs, [&](const DeviceStep& step) {
        if (step.kind == DeviceStep::Kind::Pause) {
            return;
        }
        if (step.kind == DeviceStep::Kind::Transfer && step.transfer.rw && !step.transfer.rs) {
            readsMatch = readsMatch && step.transfer.value == module.ReadBusyFlagAndAddress();
        }
        module.Execute(step.transfer);
        if (module.IsCursorOn() && module.IsDisplayOn()) {
            cursorAt.insert(module.AddressCounter());
        }
        blinked = blinked || module.IsBlinkOn();
        shifts.insert(module.DisplayShift());
        for (int column = 0; column < 16; ++column) {
            const int code = module.ShownCode(static_cast<std::uint8_t>(0x40 + column));
            if (code >= 0 && CModuleController::IsCgramCode(static_cast<std::uint8_t>(code)) &&
                customShown.find(static_cast<char>(code)) == std::string::npos) {
                customShown.push_back(static_cast<char>(code));
            }
        }
    });
    EXPECT_TRUE(readsMatch);
    EXPECT_EQ(customShown.size(), 8U) << "custom characters seen on line 2";
    std::set<std::vector<std::uint8_t>> patterns;
    for (std::uint8_t code = 0; code < 8; ++code) {
        std::vector<std::uint8_t> rows;
        for (int r = 0; r < 8; ++r) {
            rows.push_back(module.CgramRow(code, r));
        }
        EXPECT_NE(rows, std::vector<std::uint8_t>(8, 0)) << "code " << int{code};
        patterns.insert(rows);
    }
    EXPECT_EQ(patterns.size(), 8U) << "eight different patterns";
    EXPECT_EQ(cursorAt, (std::set<int>{0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E}));
    EXPECT_TRUE(blinked);
    EXPECT_EQ(shifts, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(module.DisplayShift(), 0);
    EXPECT_FALSE(module.IsCursorOn());
    EXPECT_FALSE(module.IsBlinkOn());
    std::string line2;
    for (int column = 0; column < 16; ++column) {
        line2.push_back(static_cast<char>(module.ShownCode(static_cast<std::uint8_t>(0x40 + column))));
    }
    EXPECT_EQ(line2, kClockRow);
}

TEST(DemoScenario, ClockTicksRewriteTheTimeAndRoundsStartOverWithTheInit) {
    int calls = 0;
    CDemoScenario demo([&calls] { return std::string(++calls % 2 == 0 ? "00:00:01" : "00:00:00"); });
    demo.Restart();
    CFrameEncoder encoder;
    Bytes stream;
    int nibbles = 0;
    // A minute and the next round's init.
    PlayDemoFor(demo, 61'000, [&](const DeviceStep& step) {
        nibbles += step.kind == DeviceStep::Kind::Cycle ? 1 : 0;
        EncodeStep(step, encoder, stream);
    });
    EXPECT_EQ(nibbles, 8); // the second round's init has begun and ended
    // One clock text a second, and the next round's, queued with that round.
    EXPECT_EQ(calls, CDemoScenario::kTicksPerRound + 1);
    CLcdController controller;
    controller.Reset();
    Receive(stream, controller);
    const auto codes = controller.VisibleRow(0);
    EXPECT_EQ(std::string(codes.begin(), codes.end()), "HD44780 bus live");
    EXPECT_FALSE(controller.IsEightBitInterface());
}

struct ScriptCase {
    const char* text;
    std::vector<DeviceStep> steps;
};

TEST(ScriptParser, ReadsEveryKindOfLine) {
    const std::string script = "# a 4-bit host\n"
                               "nibble 3\n"
                               "  instruction 0x28  \n"
                               "\n"
                               "data 65\n"
                               "text \"A\\\"\\\\\\x7E\"\n"
                               "read\n"
                               "read 0x80\n"
                               "readdata 0x41\n"
                               "pause 250\r\n";
    std::vector<DeviceStep> steps;
    std::string error;
    ASSERT_TRUE(ParseScript(script, steps, error)) << error;
    const std::vector<DeviceStep> expected = {
        DeviceStep::Nibble(3),        DeviceStep::Instruction(0x28), DeviceStep::Data(65),
        DeviceStep::Data('A'),        DeviceStep::Data('"'),         DeviceStep::Data('\\'),
        DeviceStep::Data(0x7E),       DeviceStep::Read(false, 0),    DeviceStep::Read(false, 0x80),
        DeviceStep::Read(true, 0x41), DeviceStep::Pause(250),
    };
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].kind, expected[i].kind);
        EXPECT_TRUE(steps[i].transfer == expected[i].transfer);
        EXPECT_EQ(steps[i].pauseMs, expected[i].pauseMs);
    }
}

TEST(ScriptParser, NamesTheLineItCannotRead) {
    const char* const bad[] = {
        "instruction",   "instruction 256", "data 0x1G", "nibble 16", "text \"open", "text \"a\"b\"",
        "text \"\\x4\"", "pause",           "pause -1",  "write 1",   "read 0x100",
    };
    for (const char* line : bad) {
        std::vector<DeviceStep> steps;
        std::string error;
        EXPECT_FALSE(ParseScript(std::string("data 1\n") + line + "\n", steps, error)) << line;
        EXPECT_EQ(error.rfind("line 2:", 0), 0U) << error;
    }
}

} // namespace
