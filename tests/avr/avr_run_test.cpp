// tessary --headless --avr as firmware CI runs it: real simavr in the program, the board on a real
// pseudo-terminal, the window offscreen; the rows, the pixels, the timing checks and exit codes.
#include "tests/keep/keep_support.h"
#include "tests/support/device_process.h"
#include "tests/support/expected_panel.h"
#include "tests/support/program_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using keep_test::ScratchFolder;
using tessary_test::FileText;
using Outcome = tessary_test::ProgramOutcome;

// tessary with the arguments, to its end; the board's window, if any, goes to the offscreen platform.
Outcome Tessary(const ScratchFolder& scratch, std::vector<std::string> args) {
    args.insert(args.begin(), TESSARY_PROGRAM);
    return tessary_test::RunProgram(scratch.File(""), std::move(args), {.withoutDisplay = false, .whileRunning = {}});
}

std::string Firmware(const std::string& name) {
    return std::string(TESSARY_TEST_FIRMWARE_DIR) + "/" + name;
}

} // namespace

// The one-liner of the README: rows, pixels, the firmware's serial output, exit 0; and the same
// run expecting other text fails with 1. 3.2 simulated seconds: the seconds counter shows 3.
TEST(AvrRun, HeadlessHelloWorld) {
    ScratchFolder scratch;
    const std::string png = scratch.File("lcd.png");
    const Outcome run = Tessary(scratch, {"--headless", "--avr", Firmware("tessary_fw_hello_4bit.elf"), "--for", "3.2",
                                          "--print", "--snapshot", png, "--expect", "hello, world!", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "hello from the board\r\nhello, world!\n3\n");
    EXPECT_TRUE(keep_test::PngShows(png, tessary_test::ExpectedPanel("hello, world!", "3")));

    const Outcome wrong =
        Tessary(scratch, {"--headless", "--avr", Firmware("tessary_fw_hello_4bit.hex"), "--for", "1.5", "--uart",
                          scratch.File("uart.txt"), "--expect", "hello, world", "2"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("row 2 shows \"1\", expected \"2\""), std::string::npos) << wrong.err;
    EXPECT_EQ(FileText(scratch.File("uart.txt")), "hello from the board\r\n");
}

// The I2C backpack and the 8-bit busy-flag driver through the whole program.
TEST(AvrRun, I2cAndBusyFlag) {
    ScratchFolder scratch;
    const Outcome i2c = Tessary(scratch, {"--headless", "--avr", Firmware("tessary_fw_i2c_hello.elf"), "--lcd", "i2c",
                                          "--for", "0.3", "--check-timing", "--expect", "hello, world!", "over I2C"});
    EXPECT_EQ(i2c.exitCode, 0) << i2c.err;
    const Outcome busy = Tessary(scratch, {"--headless", "--avr", Firmware("tessary_fw_busy_8bit.elf"), "--lcd",
                                           "rs=12,rw=10,en=11,d0=2,d1=3,d2=4,d3=5,d4=6,d5=7,d6=8,d7=9", "--for", "0.3",
                                           "--check-timing", "--expect", "busy flag ok", "busy  0C B"});
    EXPECT_EQ(busy.exitCode, 0) << busy.err;
}

// A driver that writes while the controller is busy: the glass is right, the summary names the
// rule, and only --check-timing fails the run.
TEST(AvrRun, CheckTiming) {
    ScratchFolder scratch;
    const std::vector<std::string> args = {
        "--headless", "--avr", Firmware("tessary_fw_short_wait_4bit.elf"), "--for", "0.3", "--expect", "hello, world!"};
    const Outcome warned = Tessary(scratch, args);
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_NE(warned.err.find("Timing: "), std::string::npos) << warned.err;
    std::vector<std::string> strict = args;
    strict.emplace_back("--check-timing");
    const Outcome failed = Tessary(scratch, strict);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("busy"), std::string::npos) << failed.err;

    const Outcome clean = Tessary(
        scratch, {"--headless", "--avr", Firmware("tessary_fw_hello_4bit.elf"), "--for", "0.3", "--check-timing"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
}

// Usage errors exit 2 before anything runs; a wiring the firmware never drives fails the run.
TEST(AvrRun, BadWiring) {
    ScratchFolder scratch;
    const std::string elf = Firmware("tessary_fw_hello_4bit.elf");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--lcd", "rs=20,en=11,d4=5,d5=4,d6=3,d7=2"}, "has no pin \"20\""},
        {{"--lcd", "rs=12,en=11,d4=5,d5=5,d6=3,d7=2"}, "d4 and d5 are both on PD5"},
        {{"--lcd", "rs=12,en=11,d4=5,d5=4,d6=3"}, "no pin for d7"},
        {{"--lcd", "rs=12,en=11,d4=5,d5=4,d6=3,d7=2,x=1"}, "\"x\" is no LCD line"},
        {{"--lcd", "i2c:0x50"}, "no PCF8574 address"},
        {{"--mcu", "attiny85"}, "unknown microcontroller"},
    };
    for (const auto& [extra, message] : cases) {
        std::vector<std::string> args = {"--headless", "--avr", elf, "--for", "0.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome run = Tessary(scratch, args);
        EXPECT_EQ(run.exitCode, 2) << extra[1];
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    const Outcome untouched =
        Tessary(scratch, {"--headless", "--avr", elf, "--lcd", "rs=A0,en=A1,d4=A2,d5=A3,d6=A4,d7=A5", "--for", "0.2"});
    EXPECT_EQ(untouched.exitCode, 1);
    EXPECT_NE(untouched.err.find("never drove the LCD's pins"), std::string::npos) << untouched.err;
}

// tessary-device --avr: the board as the virtual capture device on its terminal, read by tessary
// as a board's capture device is; the firmware's serial output follows the terminal's path, and
// a start byte powers the board on.
TEST(AvrRun, VirtualDevice) {
    ScratchFolder scratch;
    tessary_test::CDeviceProcess device({"--avr", Firmware("tessary_fw_i2c_hello.elf"), "--lcd", "i2c:0x27", "--fast"});
    const std::string path = device.ReadLine();
    ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;
    const Outcome run = Tessary(scratch, {"--headless", "--port", path, "--connect", "--for", "1.5", "--print",
                                          "--expect", "hello, world!", "over I2C"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "hello, world!\nover I2C\n");
    EXPECT_EQ(device.Stop(), 0);
}
