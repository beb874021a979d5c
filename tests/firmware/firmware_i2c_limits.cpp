// tessary-firmware-i2c-limits: measures the capture firmware's I2C mode on the simulated board and
// prints the figures the guide states: the fastest SCL clock kept up with when bytes follow each
// other with no pause (hand-written traffic: an LCD's init and text through a PCF8574 at 0x27,
// with another device's write, repeated start and read in between), for two rise times; and long
// runs of the Wire host (tests/avr/firmware/i2c_stream.cpp) at 100 and 400 kHz, byte-exact or not.
// Every figure comes from running the firmware.

#include "tests/firmware/i2c_capture_rig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace tessary_test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint8_t kLcd = 0x27;

void Lcd(CI2cScript& script, bool isData, std::uint8_t value) {
    script.Lcd(kLcd, 0x04, 0x01, false, isData, value);
}

// An init, then text with another device's traffic every eight characters.
void Session(CI2cScript& script) {
    script.Write(kLcd, {0x00});
    for (const std::uint8_t nibble : Bytes{0x30, 0x30, 0x30, 0x20}) {
        script.Write(kLcd, {nibble});
        script.Write(kLcd, {static_cast<std::uint8_t>(nibble | 0x04)});
        script.Write(kLcd, {nibble});
    }
    for (const std::uint8_t instruction : Bytes{0x28, 0x0C, 0x06, 0x80}) {
        Lcd(script, false, instruction);
    }
    const std::string text = "The quick brown fox jumps over the lazy dog 0123456789";
    for (std::size_t i = 0; i < text.size(); ++i) {
        Lcd(script, true, static_cast<std::uint8_t>(text[i]));
        if (i % 8 == 7) {
            script.Write(0x68, {0x00}, true, false);
            script.Read(0x68, {0x12, 0x34, 0x56});
            script.Read(kLcd, {0xF4, 0xF0});
        }
    }
}

// Whether every frame is right at this clock, with this pause after every start, byte and stop.
// The address either found from the traffic or fixed in the EEPROM.
bool KeepsUp(std::uint32_t sclHz, const I2cBusModel& model, std::uint64_t pauseNs = 0, bool fixed = false) {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    if (fixed) {
        board.WriteEeprom({kLcd, 0});
    }
    board.SetLine(tessary_test::BusLine::ModeStrap, false);
    board.SetLine(kSdaPin, true);
    board.SetLine(kSclPin, true);
    board.RunUntilNs(1 * kMs);
    board.Receive(0xF5);
    CI2cScript script(model, I2cClock::FromRate(sclHz), 2 * kMs, pauseNs);
    Session(script);
    struct Frames final : ICycleSink {
        void OnCycle(const BusCycle& cycle) override { encoder.Cycle(cycle.rs, cycle.rw, cycle.dataLines, bytes); }
        CFrameEncoder encoder;
        Bytes bytes{0x5F};
    } frames;
    CExpanderBus reference(kLcd, *FindExpanderLayout("standard"), frames);
    for (const I2cChange& change : script.TakeChanges()) {
        reference.Change(change);
    }
    reference.Flush();
    board.Play(script.TakePins());
    board.RunUntilNs(board.NowNs() + 1 * kMs);
    board.RunUntilQuiet(5 * kMs);
    return board.Sent() == frames.bytes;
}

void BackToBack(std::uint64_t riseNs) {
    const I2cBusModel model{riseNs, 250};
    std::uint32_t highest = 0;
    std::uint32_t firstFailing = 0;
    for (std::uint32_t hz = 50'000; hz <= 1'000'000; hz += 10'000) {
        if (!KeepsUp(hz, model)) {
            firstFailing = hz;
            break;
        }
        highest = hz;
    }
    const I2cClock clock = I2cClock::FromRate(highest);
    std::printf("bytes back to back, rise time %llu ns: every frame right up to SCL %u kHz (low and high %llu ns each,"
                " a bit every %.2f us with the rise); first wrong at %u kHz\n",
                static_cast<unsigned long long>(riseNs), highest / 1000, static_cast<unsigned long long>(clock.lowNs),
                static_cast<double>(clock.BitNs(model)) / 1000.0, firstFailing / 1000);
}

// At 400 kHz: the shortest pause after each byte (SCL held low) with every frame right.
void PauseNeeded(bool fixed) {
    const I2cBusModel model;
    std::uint64_t shortest = 0;
    for (std::uint64_t pause = 8'000; pause >= 250; pause -= 250) {
        if (!KeepsUp(400'000, model, pause, fixed)) {
            break;
        }
        shortest = pause;
    }
    std::printf("400 kHz, rise time 300 ns, the address %s: shortest pause after each byte with every frame right:"
                " %llu ns\n",
                fixed ? "fixed in the EEPROM" : "found from the traffic", static_cast<unsigned long long>(shortest));
}

// The Wire host at 400 kHz: SCL stays low one low phase and the rise within a byte; longer after a
// byte, while the library's interrupt loads the next one. The shortest of those longer lows, less
// the low phase and the rise, is the pause its TWI makes.
void WirePause() {
    const I2cBusModel model;
    CI2cHost host(I2cHostOptions{true, false, model});
    host.RunUntilNs(300 * kMs);
    const I2cClock clock = host.Clock();
    const std::uint64_t inByte = clock.lowNs + model.riseNs;
    std::uint64_t shortest = ~0ULL;
    std::uint64_t fallNs = 0;
    for (const I2cChange& change : host.TakeChanges()) {
        if (change.line == I2cLine::SCL && !change.level) {
            fallNs = change.timeNs;
        } else if (change.line == I2cLine::SCL && change.timeNs - fallNs > inByte + 100) {
            shortest = std::min(shortest, change.timeNs - fallNs - inByte);
        }
    }
    std::printf("Wire host at 400 kHz: shortest pause after a byte (SCL low beyond its %llu ns low phase and"
                " rise): %llu ns\n",
                static_cast<unsigned long long>(inByte), static_cast<unsigned long long>(shortest));
}

void WireHost(bool fast, std::uint64_t seconds) {
    const auto wallStart = std::chrono::steady_clock::now();
    CI2cCaptureRig rig(I2cHostOptions{fast, false, {}});
    rig.RunUntilNs(seconds * 1'000 * kMs);
    rig.Drain();
    const Bytes expected = rig.Expected();
    const Bytes& sent = rig.Capture().Sent();
    const I2cTraffic& traffic = rig.Host().Traffic();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf(
        "Wire host at %s for %llu s: %zu frame bytes expected, %zu sent, %s; %llu transactions (%llu repeated"
        " starts), %llu bytes to the expander, %llu expander reads, %llu bytes to others; LED %s;"
        " %.1f s of wall time\n",
        fast ? "400 kHz" : "100 kHz", static_cast<unsigned long long>(seconds), expected.size(), sent.size(),
        sent == expected ? "byte-exact" : "DIFFERENT", static_cast<unsigned long long>(traffic.starts),
        static_cast<unsigned long long>(traffic.repeatedStarts),
        static_cast<unsigned long long>(traffic.expanderWrites), static_cast<unsigned long long>(traffic.expanderReads),
        static_cast<unsigned long long>(traffic.otherBytes), rig.Capture().LedOn() ? "steady" : "not steady", wall);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t seconds = argc > 1 ? std::stoull(argv[1]) : 10;
    for (const std::uint64_t rise : {300ULL, 1'000ULL}) {
        BackToBack(rise);
    }
    PauseNeeded(false);
    PauseNeeded(true);
    WirePause();
    WireHost(false, seconds);
    WireHost(true, seconds);
    return 0;
}
