// The simulated board with real simavr running test firmware built from the Arduino core: the
// module's text, the frames, busy-flag reads, the I2C backpack and the timing checks.
#include "bus/pcf8574.h"
#include "link/bus_frame.h"
#include "sim/board_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMs = 1'000'000;

std::vector<std::string_view> LayoutNames() {
    std::vector<std::string_view> names;
    for (const ExpanderLayout& layout : kExpanderLayouts) {
        names.push_back(layout.name);
    }
    return names;
}

BoardSettings Settings(const std::string& firmware, std::string_view lcd, std::string_view mcu = "atmega328p") {
    BoardSettings settings;
    settings.board.firmware = std::string(TESSARY_TEST_FIRMWARE_DIR) + "/" + firmware;
    settings.board.mcu = FindMcu(mcu);
    std::string error;
    EXPECT_TRUE(ParseLcdWiring(lcd, *settings.board.mcu, LayoutNames(), settings.wiring, error)) << error;
    return settings;
}

// A DDRAM line of the 2-line module as text, trailing spaces left out.
std::string Line(const CModuleController& module, int line) {
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += static_cast<char>(module.Ddram()[static_cast<std::size_t>(line * CModuleController::kLineLength2 + i)]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The frames as the receiver reads them: transfers, grouped by the width the function sets set. A
// run may end between a 4-bit transfer's two cycles: its first half is left over.
std::vector<BusTransfer> Receive(const std::vector<std::uint8_t>& frames) {
    std::vector<BusTransfer> transfers;
    CInterfaceWidth width;
    for (std::size_t at = 0;;) {
        const std::size_t size = CBusFrameDecoder::FrameSize(width.IsEightBit());
        if (at + size > frames.size()) {
            EXPECT_TRUE(at == frames.size() || (!width.IsEightBit() && at + 2 == frames.size())) << "a partial frame";
            return transfers;
        }
        transfers.push_back(CBusFrameDecoder::Decode(std::span(frames).subspan(at, size), width.IsEightBit()));
        width.Follow(transfers.back());
        at += size;
    }
}

struct BoardRun {
    std::unique_ptr<CBoardDevice> device;
    std::vector<std::uint8_t> frames;
    std::string uart;
};

BoardRun RunBoard(const BoardSettings& settings, std::uint64_t ns) {
    BoardRun run;
    std::string error;
    run.device = CBoardDevice::Make(settings, error);
    EXPECT_NE(run.device, nullptr) << error;
    if (run.device) {
        run.device->OnUartByte([&uart = run.uart](std::uint8_t byte) { uart += static_cast<char>(byte); });
        run.device->Start();
        run.device->RunFor(ns, run.frames);
    }
    return run;
}

} // namespace

// The glass, the serial port, and the frames: a receiver that reads the frames ends with the same
// display as the board's module.
TEST(SimulatedBoard, ArduinoHelloWorldOnFourBitWiring) {
    const BoardRun run = RunBoard(Settings("tessary_fw_hello_4bit.elf", kDefaultLcdPins), 2500 * kMs);
    ASSERT_NE(run.device, nullptr);
    EXPECT_EQ(Line(run.device->Module(), 0), "hello, world!");
    EXPECT_EQ(Line(run.device->Module(), 1), "2");
    EXPECT_EQ(run.uart, "hello from the board\r\n");
    EXPECT_EQ(run.device->Problems(), "");

    const std::vector<BusTransfer> transfers = Receive(run.frames);
    ASSERT_GE(transfers.size(), 4U);
    // The 4-bit host's init: three wake-up nibbles and the switch to 4 bits, single cycles.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(transfers[i], (BusTransfer{false, false, 0x30})) << i;
    }
    EXPECT_EQ(transfers[3], (BusTransfer{false, false, 0x20}));
    EXPECT_EQ(transfers.size(), run.device->Transfers());
    CModuleController receiver;
    for (const BusTransfer& transfer : transfers) {
        receiver.Execute(transfer);
    }
    EXPECT_EQ(Line(receiver, 0), "hello, world!");
    EXPECT_EQ(Line(receiver, 1), "2");
    EXPECT_EQ(run.device->Checker().Total(), 0U) << run.device->TimingSummary();
}

// The same firmware built for the Mega 2560, whose Arduino pins 2-5, 11 and 12 sit on ports E, G
// and B; and the same wiring given as port pins.
TEST(SimulatedBoard, MegaWithArduinoNumbersAndPortPins) {
    for (const std::string_view lcd :
         {kDefaultLcdPins, std::string_view("rs=PB6,en=PB5,d4=PE3,d5=PG5,d6=PE5,d7=PE4")}) {
        const BoardRun run = RunBoard(Settings("tessary_fw_hello_4bit_mega.elf", lcd, "atmega2560"), 1200 * kMs);
        ASSERT_NE(run.device, nullptr);
        EXPECT_EQ(Line(run.device->Module(), 0), "hello, world!") << lcd;
        EXPECT_EQ(Line(run.device->Module(), 1), "1") << lcd;
    }
}

// 8-bit wiring with R/W: the firmware polls the busy flag before every transfer and reads DDRAM
// back. Its line 2 shows what it read: the text, the address counter after line 1 (0x0C) and B
// when a busy-flag read found the module busy.
TEST(SimulatedBoard, BusyFlagPollingAndDataReads) {
    const BoardRun run = RunBoard(Settings("tessary_fw_busy_8bit.elf", "rs=12,rw=10,en=11,d0=2,d1=3,d2=4,d3=5,d4=6,"
                                                                       "d5=7,d6=8,d7=9"),
                                  300 * kMs);
    ASSERT_NE(run.device, nullptr);
    EXPECT_EQ(Line(run.device->Module(), 0), "busy flag ok");
    EXPECT_EQ(Line(run.device->Module(), 1), "busy  0C B");

    // The frames carry the reads with what the module drove: busy flags set and cleared.
    const std::vector<BusTransfer> transfers = Receive(run.frames);
    const auto busy = std::count_if(transfers.begin(), transfers.end(), [](const BusTransfer& t) {
        return !t.rs && t.rw && (t.value & hd44780::kBusyFlag) != 0;
    });
    const auto ready = std::count_if(transfers.begin(), transfers.end(), [](const BusTransfer& t) {
        return !t.rs && t.rw && (t.value & hd44780::kBusyFlag) == 0;
    });
    EXPECT_GT(busy, 0);
    EXPECT_GT(ready, 10);
    EXPECT_EQ(std::count(transfers.begin(), transfers.end(), BusTransfer{true, true, 'b'}), 1);
    // A firmware that waits for the flag breaks no busy rule.
    EXPECT_EQ(run.device->Checker().Count(TimingRule::WhileBusy), 0U) << run.device->TimingSummary();
}

// The Wire library on the TWI, a PCF8574 at 0x27 with the common layout, three transactions a
// nibble.
TEST(SimulatedBoard, I2cBackpack) {
    const BoardRun run = RunBoard(Settings("tessary_fw_i2c_hello.elf", "i2c"), 300 * kMs);
    ASSERT_NE(run.device, nullptr);
    EXPECT_EQ(Line(run.device->Module(), 0), "hello, world!");
    EXPECT_EQ(Line(run.device->Module(), 1), "over I2C");
    EXPECT_EQ(run.device->Problems(), "");
    CModuleController receiver;
    for (const BusTransfer& transfer : Receive(run.frames)) {
        receiver.Execute(transfer);
    }
    EXPECT_EQ(Line(receiver, 1), "over I2C");
}

// An expander at another address than the firmware's sees nothing, and says so.
TEST(SimulatedBoard, ExpanderAtAnotherAddress) {
    const BoardRun run = RunBoard(Settings("tessary_fw_i2c_hello.elf", "i2c:0x3F"), 200 * kMs);
    ASSERT_NE(run.device, nullptr);
    EXPECT_TRUE(run.frames.empty());
    EXPECT_NE(run.device->Problems().find("never addressed the expander at i2c:0x3F"), std::string::npos)
        << run.device->Problems();
}

// Pins the firmware never drives: no frames, and a message that names the wiring.
TEST(SimulatedBoard, WiringTheFirmwareNeverTouches) {
    const BoardRun run =
        RunBoard(Settings("tessary_fw_hello_4bit.elf", "rs=A0,en=A1,d4=A2,d5=A3,d6=A4,d7=A5"), 200 * kMs);
    ASSERT_NE(run.device, nullptr);
    EXPECT_TRUE(run.frames.empty());
    EXPECT_NE(run.device->Problems().find("never drove the LCD's pins (rs=PC0,en=PC1"), std::string::npos)
        << run.device->Problems();
}

// 100 us after clear display, which takes 1.52 ms: the glass still shows the text (the model
// executes everything), but the checker finds the writes while busy.
TEST(SimulatedBoard, TimingCheckerCatchesShortWait) {
    const BoardRun run = RunBoard(Settings("tessary_fw_short_wait_4bit.elf", kDefaultLcdPins), 200 * kMs);
    ASSERT_NE(run.device, nullptr);
    EXPECT_EQ(Line(run.device->Module(), 0), "hello, world!");
    const CTimingChecker& checker = run.device->Checker();
    EXPECT_GT(checker.Count(TimingRule::WhileBusy), 0U) << checker.Summary();
    const auto& findings = checker.Findings();
    ASSERT_FALSE(findings.empty());
    const TimingFinding& first = findings.front();
    EXPECT_EQ(first.rule, TimingRule::WhileBusy);
    EXPECT_EQ(first.limitNs, 1'520'000U);
    // The next instruction came about 100 us (and the driver's own pace) after the clear.
    EXPECT_GT(first.measuredNs, 100'000U);
    EXPECT_LT(first.measuredNs, 400'000U);
}

// A start byte is a power-on: the second run from it makes the same frames as the first.
TEST(SimulatedBoard, StartIsPowerOn) {
    std::string error;
    const auto device = CBoardDevice::Make(Settings("tessary_fw_hello_4bit.elf", kDefaultLcdPins), error);
    ASSERT_NE(device, nullptr) << error;
    std::vector<std::vector<std::uint8_t>> runs(2);
    for (std::vector<std::uint8_t>& frames : runs) {
        device->Start();
        device->RunFor(300 * kMs, frames);
    }
    EXPECT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
}

// Firmware that is no AVR program is refused with its name.
TEST(SimulatedBoard, UnloadableFirmware) {
    BoardSettings settings = Settings("tessary_fw_hello_4bit.elf", kDefaultLcdPins);
    settings.board.firmware = std::string(TESSARY_TEST_FIRMWARE_DIR) + "/CMakeFiles";
    std::string error;
    EXPECT_EQ(CBoardDevice::Make(settings, error), nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

// The device's line runs the board in slices up to --for's simulated time: the same frames as
// one run, and the board says when it has finished.
TEST(SimulatedBoard, SlicesUpToTheEnd) {
    BoardSettings settings = Settings("tessary_fw_hello_4bit.elf", kDefaultLcdPins);
    settings.fast = true;
    settings.stopAtNs = 300 * kMs;
    std::string error;
    const auto sliced = CBoardDevice::Make(settings, error);
    ASSERT_NE(sliced, nullptr) << error;
    sliced->Start();
    std::vector<std::uint8_t> frames;
    for (int slice = 0; slice < 100'000 && !sliced->Finished(); ++slice) {
        sliced->Produce(frames);
    }
    EXPECT_TRUE(sliced->Finished());
    EXPECT_EQ(sliced->SimulatedNs(), 300 * kMs);
    const BoardRun whole = RunBoard(Settings("tessary_fw_hello_4bit.elf", kDefaultLcdPins), 300 * kMs);
    EXPECT_EQ(frames, whole.frames);
}
