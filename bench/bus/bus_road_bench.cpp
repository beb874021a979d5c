// What the bus road costs a timed source per E cycle: pin changes of a 4-bit host through the
// parallel bus into the timing checker (which assembles the transfers), and an I2C backpack's
// SDA/SCL edges through the decoder and expander into the same. A simulated board makes about
// 5,600 cycles a simulated second; the road must stay far below the simulation's own cost.

#include "bus/parallel_bus.h"
#include "bus/pcf8574.h"
#include "bus/timing_checker.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t kCycleNs = 50'000;

// One 4-bit cycle a step: RS and D4-D7 set, E pulsed, as a driver writing text makes them.
std::vector<LineChange> FourBitChanges(std::size_t cycles) {
    std::vector<LineChange> changes;
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < cycles; ++i) {
        for (unsigned bit = 0; bit < 4; ++bit) {
            changes.push_back({at, DataLine(4 + bit), ((i >> bit) & 1U) != 0});
        }
        changes.push_back({at, BusLine::RS, true});
        changes.push_back({at + 1000, BusLine::E, true});
        changes.push_back({at + 2000, BusLine::E, false});
        at += kCycleNs;
    }
    return changes;
}

void BM_ParallelBusIntoChecker(benchmark::State& state) {
    const std::vector<LineChange> changes = FourBitChanges(10'000);
    for (auto _ : state) {
        CTimingChecker checker({270000, false, std::nullopt, 0});
        CParallelBus bus({false, false}, checker);
        for (const LineChange& change : changes) {
            bus.Change(change);
        }
        bus.Flush();
        if (checker.Transfers() != 10'000) { // 8 bits wide: each cycle a transfer
            state.SkipWithError("the host's cycles made no transfers");
            return;
        }
    }
    state.counters["cycles/s"] =
        benchmark::Counter(10'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParallelBusIntoChecker)->Unit(benchmark::kMillisecond);

// Three one-byte transactions a nibble cycle (set up, E high, E low) at 100 kHz.
std::vector<I2cChange> BackpackChanges(std::size_t cycles) {
    std::vector<I2cChange> changes;
    std::uint64_t at = 0;
    bool sda = true;
    auto set = [&](I2cLine line, bool level) { changes.push_back({at += 2500, line, level}); };
    auto bit = [&](bool level) {
        if (level != sda) {
            set(I2cLine::SDA, sda = level);
        }
        set(I2cLine::SCL, true);
        set(I2cLine::SCL, false);
    };
    auto byte = [&](unsigned value) {
        for (int b = 7; b >= 0; --b) {
            bit(((value >> b) & 1U) != 0);
        }
        bit(false); // acknowledged
    };
    for (std::size_t i = 0; i < cycles; ++i) {
        for (const unsigned e : {0U, 4U, 0U}) {
            set(I2cLine::SDA, sda = false); // start
            set(I2cLine::SCL, false);
            byte(0x27U << 1U);
            byte(static_cast<unsigned>((i & 0xFU) << 4U) | 0x09U | e);
            bit(false);
            set(I2cLine::SCL, true); // stop
            set(I2cLine::SDA, sda = true);
        }
    }
    return changes;
}

void BM_BackpackIntoChecker(benchmark::State& state) {
    const std::vector<I2cChange> changes = BackpackChanges(1'000);
    for (auto _ : state) {
        CTimingChecker checker({270000, false, std::nullopt, 0});
        CExpanderBus bus(0x27, kExpanderLayouts[0], checker);
        for (const I2cChange& change : changes) {
            bus.Change(change);
        }
        bus.Flush();
        if (checker.Transfers() != 1'000) {
            state.SkipWithError("the backpack's writes made no cycles");
            return;
        }
    }
    state.counters["cycles/s"] =
        benchmark::Counter(1'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BackpackIntoChecker)->Unit(benchmark::kMillisecond);

} // namespace
