// The per-frame core path as the poller runs it (the framer's decode, then the classic sink's log
// line, execute, refresh) over a long host session, measured against the rate at which the serial
// line can deliver frames; and the same path with the transfer log as a second sink, and with the
// module model following every frame.

#include "app/transfer_log.h"
#include "bus/interface_width.h"
#include "lcd/lcd_controller.h"
#include "lcd/module_controller.h"
#include "link/bus_frame.h"
#include "link/classic_sink.h"
#include "link/transfer_framer.h"
#include "link/transfer_sink.h"
#include "render/panel_renderer.h"
#include "tests/support/null_capture_window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// 115200 baud, 10 bits a byte on the wire, 2 bytes a frame.
constexpr double kLineRateFramesPerSecond = 5760.0;
constexpr std::size_t kMinimumFrames = 1'000'000;

// The device's side: frames sized by the width the receiver will hold.
class DeviceStream {
public:
    void Instruction(std::uint8_t value) {
        BusyFlagRead();
        Transfer(0x00, value);
        m_width.Follow({false, false, value});
    }
    void Data(std::string_view text) {
        for (const char c : text) {
            BusyFlagRead();
            Transfer(0x02, static_cast<std::uint8_t>(c));
        }
    }
    std::size_t Frames() const { return m_frames; }
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    void BusyFlagRead() { Transfer(0x01, 0x00); }
    void Transfer(std::uint8_t control, std::uint8_t value) {
        ++m_frames;
        if (m_width.IsEightBit()) {
            m_bytes.insert(m_bytes.end(), {control, value});
            return;
        }
        const auto high = static_cast<std::uint8_t>(value & 0xF0U);
        const auto low = static_cast<std::uint8_t>((static_cast<unsigned>(value) << 4U) & 0xF0U);
        m_bytes.insert(m_bytes.end(), {control, high, control, low});
    }

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_frames = 0;
    CInterfaceWidth m_width;
};

// A host that polls the busy flag before every transfer, redraws both lines, now and then
// defines custom characters and clears the display.
std::vector<std::uint8_t> HostSession(bool fourBitHost, std::size_t& frames) {
    DeviceStream device;
    for (int i = 0; i < 3; ++i) {
        device.Instruction(0x30);
    }
    if (fourBitHost) {
        device.Instruction(0x20); // the last single nibble; two per transfer from here on
        device.Instruction(0x28);
    } else {
        device.Instruction(0x38);
    }
    for (const std::uint8_t value : std::initializer_list<std::uint8_t>{0x08, 0x01, 0x06, 0x0C}) {
        device.Instruction(value);
    }
    for (unsigned screen = 0; device.Frames() < kMinimumFrames; ++screen) {
        if (screen % 64 == 0) {
            device.Instruction(0x40);
            device.Data("\x0E\x11\x11\x11\x1F\x1F\x1F\x00\x04\x0E\x1F\x04\x04\x04\x04\x00");
            device.Instruction(0x01);
        }
        device.Instruction(0x80);
        device.Data(screen % 2 == 0 ? "Temp: 21.5 C    " : "Temp: 21.6 C    ");
        device.Instruction(0xC0);
        device.Data("12:34:56  \x01 Fan on");
    }
    frames = device.Frames();
    return device.Take();
}

// The main window as the classic sink sees it: the log line is made and dropped, and the data
// exchange, which is the window's own cost, is left out.
class BenchWindow final : public tessary_test::CNullCaptureWindow {
public:
    void AppendFrameLog(std::u16string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

// The classic controller behind the framer, as in the poller, and another sink when given one.
class CoreRoad {
public:
    explicit CoreRoad(ITransferSink* extra = nullptr) {
        m_renderer.LoadImages();
        m_framer.AddSink(m_classic);
        if (extra != nullptr) {
            m_framer.AddSink(*extra);
        }
    }
    // One pass over the session in the poller's read-sized chunks; the panel is drawn at the start
    // only, as drawing is measured on its own.
    void Run(std::span<const std::uint8_t> bytes) {
        m_framer.Begin();
        for (std::size_t offset = 0; offset < bytes.size();) {
            offset += m_framer.Feed(bytes.subspan(offset, std::min(CTransferFramer::kChunk, bytes.size() - offset)));
            while (m_framer.TakeFrame()) {
            }
            benchmark::DoNotOptimize(m_controller.VisibleRow(1).data());
        }
        benchmark::ClobberMemory();
    }

private:
    BenchWindow m_window;
    CLcdController m_controller;
    CPanelRenderer m_renderer{m_controller, m_window};
    CClassicSink m_classic{m_controller, m_renderer, m_window};
    CTransferFramer m_framer;
};

void RunCorePath(benchmark::State& state, bool fourBitHost) {
    std::size_t frames = 0;
    const std::vector<std::uint8_t> stream = HostSession(fourBitHost, frames);
    const std::span<const std::uint8_t> bytes(stream);
    CoreRoad road;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        road.Run(bytes);
    }
    // Plain figures rather than the library's rate counters, whose "/s" suffix would misread here.
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double nsPerFrame = elapsed.count() / (static_cast<double>(frames) * static_cast<double>(state.iterations()));
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["x_line_rate"] = 1e9 / nsPerFrame / kLineRateFramesPerSecond;
    state.SetLabel(fourBitHost ? "4-byte frames; line rate taken as 5760 frames/s" : "2-byte frames");
}

// The same path with the transfer log attached, passes alternating with and without it so that both
// see the same machine load, timed in processor time so that a busy machine's waits do not count.
// The log's cost is reported as a ratio and as the share of one core it takes at the line rate.
void BM_CorePathWithTransferLog(benchmark::State& state) {
    std::size_t frames = 0;
    const std::vector<std::uint8_t> stream = HostSession(true, frames);
    const std::span<const std::uint8_t> bytes(stream);
    CTransferLog log;
    CoreRoad plainRoad;
    CoreRoad loggedRoad(&log);
    std::clock_t plain = 0;
    std::clock_t logged = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        plainRoad.Run(bytes);
        const std::clock_t middle = std::clock();
        loggedRoad.Run(bytes);
        logged += std::clock() - middle;
        plain += middle - start;
        benchmark::DoNotOptimize(log.Total());
    }
    const double runs = static_cast<double>(frames) * static_cast<double>(state.iterations());
    const double nsPerTick = 1e9 / static_cast<double>(CLOCKS_PER_SEC);
    const double plainNs = static_cast<double>(plain) * nsPerTick / runs;
    const double loggedNs = static_cast<double>(logged) * nsPerTick / runs;
    state.counters["cpu_ns_per_frame_plain"] = plainNs;
    state.counters["cpu_ns_per_frame_logged"] = loggedNs;
    state.counters["ratio"] = loggedNs / plainNs;
    state.counters["log_core_percent_at_line_rate"] = (loggedNs - plainNs) * kLineRateFramesPerSecond / 1e9 * 100.0;
    state.SetLabel("4-byte frames; transfer log attached to every second pass");
}

// The module view's part of every frame: its model follows the capture, as its sink does.
class ModuleFollower final : public ITransferSink {
public:
    void OnCaptureBegin() override { m_model.Reset(); }
    void OnTransfer(std::span<const std::uint8_t>, bool, const TimedTransfer& transfer) override {
        m_model.Execute(transfer.transfer);
        benchmark::DoNotOptimize(m_model.Generation());
    }

private:
    CModuleController m_model;
};

// Decode and both models, in processor time, passes alternating with and without the module model
// as for the transfer log. Target: at least 1,000 times the line rate for the whole path.
void RunBothModels(benchmark::State& state, bool fourBitHost) {
    std::size_t frames = 0;
    const std::vector<std::uint8_t> stream = HostSession(fourBitHost, frames);
    const std::span<const std::uint8_t> bytes(stream);
    ModuleFollower module;
    CoreRoad classicRoad;
    CoreRoad bothRoad(&module);
    std::clock_t plain = 0;
    std::clock_t both = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        classicRoad.Run(bytes);
        const std::clock_t middle = std::clock();
        bothRoad.Run(bytes);
        both += std::clock() - middle;
        plain += middle - start;
    }
    const double runs = static_cast<double>(frames) * static_cast<double>(state.iterations());
    const double nsPerTick = 1e9 / static_cast<double>(CLOCKS_PER_SEC);
    const double plainNs = static_cast<double>(plain) * nsPerTick / runs;
    const double bothNs = static_cast<double>(both) * nsPerTick / runs;
    state.counters["cpu_ns_per_frame_classic"] = plainNs;
    state.counters["cpu_ns_per_frame_both_models"] = bothNs;
    state.counters["x_line_rate_both_models"] = 1e9 / bothNs / kLineRateFramesPerSecond;
    state.SetLabel(fourBitHost ? "4-byte frames; module model on every second pass" : "2-byte frames");
}

void BM_CorePathFourBitHost(benchmark::State& state) {
    RunCorePath(state, true);
}

void BM_CorePathEightBitHost(benchmark::State& state) {
    RunCorePath(state, false);
}

void BM_CorePathBothModelsFourBitHost(benchmark::State& state) {
    RunBothModels(state, true);
}

void BM_CorePathBothModelsEightBitHost(benchmark::State& state) {
    RunBothModels(state, false);
}

BENCHMARK(BM_CorePathFourBitHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorePathEightBitHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorePathWithTransferLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorePathBothModelsFourBitHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorePathBothModelsEightBitHost)->Unit(benchmark::kMillisecond);

} // namespace
