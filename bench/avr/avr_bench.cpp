// How fast the simulated board runs firmware: simulated seconds per second of CPU time, each
// iteration one simulated second from power-on, frames made and taken as the device's line would.
// The target is at least 5 (five simulated seconds a second on one core).
#include "bus/pcf8574.h"
#include "sim/board_device.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kSecondNs = 1'000'000'000;

std::vector<std::string_view> LayoutNames() {
    std::vector<std::string_view> names;
    for (const ExpanderLayout& layout : kExpanderLayouts) {
        names.push_back(layout.name);
    }
    return names;
}

void RunBoard(benchmark::State& state, const std::string& firmware, std::string_view lcd) {
    BoardSettings settings;
    settings.board.firmware = std::string(TESSARY_TEST_FIRMWARE_DIR) + "/" + firmware;
    settings.board.mcu = &KnownMcus().front();
    settings.fast = true;
    std::string error;
    if (!ParseLcdWiring(lcd, *settings.board.mcu, LayoutNames(), settings.wiring, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto device = CBoardDevice::Make(settings, error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint8_t> frames;
    std::size_t bytes = 0;
    for (auto _ : state) {
        device->Start();
        frames.clear();
        device->RunFor(kSecondNs, frames);
        bytes += frames.size();
        benchmark::DoNotOptimize(frames.data());
    }
    // A rate counter: simulated seconds per second of the benchmark's (CPU) time.
    state.counters["simulated_per_real"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frame_bytes_per_simulated_s"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// "hello, world!" and the seconds rewritten as fast as the loop runs: the bus busy all the time.
void BM_ContinuousUpdate4Bit(benchmark::State& state) {
    RunBoard(state, "tessary_fw_hello_4bit.elf", kDefaultLcdPins);
}
// The seconds written once a second, delay() in between: the firmware mostly waits.
void BM_MostlyWaiting4Bit(benchmark::State& state) {
    RunBoard(state, "tessary_fw_waiting_4bit.elf", kDefaultLcdPins);
}
// Busy-flag polling on 8-bit wiring, then an idle loop.
void BM_BusyFlag8Bit(benchmark::State& state) {
    RunBoard(state, "tessary_fw_busy_8bit.elf", "rs=12,rw=10,en=11,d0=2,d1=3,d2=4,d3=5,d4=6,d5=7,d6=8,d7=9");
}
// The I2C backpack through the TWI, then an idle loop.
void BM_I2cBackpack(benchmark::State& state) {
    RunBoard(state, "tessary_fw_i2c_hello.elf", "i2c");
}

} // namespace

BENCHMARK(BM_ContinuousUpdate4Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MostlyWaiting4Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyFlag8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_I2cBackpack)->Unit(benchmark::kMillisecond);
