// Cost of one Render (all 32 cells) against the line rate: at 115200 baud an 8-bit host's
// 2-byte frames arrive at most 5,760 times a second, and every frame renders once.

#include "render/panel_renderer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr double kRendersPerSecond = 5760.0;

class NoWindow final : public platform::IWindowServices {
public:
    void InvalidateWindow() override { ++invalidations; }
    void SetPictureImage(int, const platform::DibImage&) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    void MessageBox(std::u16string_view) override {}
    void UpdateData(bool) override {}
    long invalidations = 0;
};

void BM_RenderAllCells(benchmark::State& state) {
    CLcdController controller;
    controller.Reset();
    controller.Execute(BusTransfer{false, false, 0x0C});
    CLcdController::Row top{}, bottom{};
    for (std::size_t i = 0; i < top.size(); ++i) {
        top[i] = static_cast<std::uint8_t>(0x41 + i);
        bottom[i] = static_cast<std::uint8_t>(0xE0 + i);
    }
    controller.SetVisibleRow(0, top);
    controller.SetVisibleRow(1, bottom);
    NoWindow window;
    CPanelRenderer renderer(controller, window);
    renderer.LoadImages();
    for (auto _ : state) {
        renderer.Render();
        benchmark::DoNotOptimize(renderer.PanelImage().Bits().data());
        benchmark::ClobberMemory();
    }
    // The drawing must be the real one: the last cell's top-left dot of 0xEF, and 0x41's first dot row.
    const bool drawn = renderer.PanelImage().Pixel(35, 50) == platform::Rgb{0, 0, 0} &&
                       renderer.PanelImage().Pixel(30, 50) == platform::Rgb{212, 225, 13};
    if (!drawn) {
        state.SkipWithError("the panel does not show what was rendered");
    }
    // Inverted rates: elapsed time divided by the value.
    const auto kPerTime = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ns_per_render"] = benchmark::Counter(iterations / 1e9, kPerTime);
    state.counters["core_pct_at_line_rate"] = benchmark::Counter(iterations / (kRendersPerSecond * 100.0), kPerTime);
    state.SetItemsProcessed(state.iterations() * 32);
    state.SetLabel("counters are plain numbers (the trailing s is the library's unit for inverted rates); "
                   "target under 3.5 us per Render, under 2% of a core at 5,760 renders/s");
}

} // namespace

BENCHMARK(BM_RenderAllCells);
