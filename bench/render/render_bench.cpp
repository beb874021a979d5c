// Cost of one Render (all 32 cells) against the line rate: at 115200 baud an 8-bit host's
// 2-byte frames arrive at most 5,760 times a second, and every frame renders once.

#include "render/module_renderer.h"
#include "render/panel_renderer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

constexpr double kRendersPerSecond = 5760.0;
constexpr int kDotSize = 5;

class NoWindow final : public platform::IWindowServices {
public:
    void InvalidateWindow() override { ++invalidations; }
    void SetPictureImage(int, const platform::DibImage&) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    void ShowMessage(std::u16string_view) override {}
    void UpdateData(bool) override {}
    long invalidations = 0;
};

// Two rows of codes; the two screens differ at every position, so every cell changes each time.
using Screen = std::array<CLcdController::Row, CLcdController::kRows>;

Screen ScreenFrom(std::uint8_t topFirst, std::uint8_t bottomFirst) {
    Screen screen{};
    for (std::size_t i = 0; i < CLcdController::kVisibleColumns; ++i) {
        screen[0][i] = static_cast<std::uint8_t>(topFirst + i);
        screen[1][i] = static_cast<std::uint8_t>(bottomFirst + i);
    }
    return screen;
}

void Show(CLcdController& controller, const Screen& screen) {
    controller.SetVisibleRow(0, screen[0]);
    controller.SetVisibleRow(1, screen[1]);
}

// Every pixel of every cell is its code's sheet dot, five times enlarged: the drawing is the real one.
bool PanelShows(const platform::DibImage& panel, const Screen& screen) {
    CGlyphSheet sheet;
    sheet.Load();
    for (int row = 0; row < CLcdController::kRows; ++row) {
        for (int column = 0; column < CLcdController::kVisibleColumns; ++column) {
            const std::uint8_t code = screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const platform::Rect cell = CGlyphSheet::GlyphRect(code);
            for (int y = 0; y < CGlyphSheet::kCellHeight * kDotSize; ++y) {
                for (int x = 0; x < CGlyphSheet::kCellWidth * kDotSize; ++x) {
                    const platform::Rgb want = sheet.Image().Pixel(cell.x + x / kDotSize, cell.y + y / kDotSize);
                    if (panel.Pixel(30 + 30 * column + x, (row == 0 ? 50 : 98) + y) != want) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

void BM_RenderAllCells(benchmark::State& state) {
    CLcdController controller;
    controller.Reset();
    controller.Execute(BusTransfer{false, false, 0x0C}); // display on
    const std::array<Screen, 2> screens{ScreenFrom(0x41, 0xE0), ScreenFrom(0x61, 0xB1)};
    NoWindow window;
    CPanelRenderer renderer(controller, window);
    renderer.LoadImages();
    std::size_t shown = 0;
    for (auto _ : state) {
        shown ^= 1U;
        Show(controller, screens[shown]); // a few stores: part of every frame's work anyway
        renderer.Render();
        benchmark::DoNotOptimize(renderer.PanelImage().Bits().data());
        benchmark::ClobberMemory();
    }
    if (!PanelShows(renderer.PanelImage(), screens[shown])) {
        state.SkipWithError("the panel does not show what was rendered");
    }
    // Inverted rates: elapsed time divided by the value.
    const auto kPerTime = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ns_per_render"] = benchmark::Counter(iterations / 1e9, kPerTime);
    state.counters["core_pct_at_line_rate"] = benchmark::Counter(iterations / (kRendersPerSecond * 100.0), kPerTime);
    state.SetItemsProcessed(state.iterations() * 32);
    state.SetLabel("two screens in turn, every cell changing; counters are plain numbers (the trailing s is "
                   "the library's unit for inverted rates); target under 3.5 us per Render, under 2% of a "
                   "core at 5,760 renders/s");
}

// The module view's glass, 40x2: each display shift changes what all 80 cells show (no two
// neighbouring positions hold the same code), so every render redraws every cell.
void BM_ModuleRenderAllCells40x2(benchmark::State& state) {
    CModuleController model;
    model.Execute({false, false, 0x38});
    model.Execute({false, false, 0x0E}); // display and cursor on
    for (int i = 0; i < CModuleController::kDdramSize; ++i) {
        model.Execute({true, false, static_cast<std::uint8_t>(0x21 + i)});
    }
    NoWindow window;
    CModuleRenderer renderer(model, window);
    renderer.LoadImages(*FindModuleSize("40x2"), kDefaultModuleTheme);
    for (auto _ : state) {
        model.Execute({false, false, 0x18});
        renderer.Render(false);
        benchmark::DoNotOptimize(renderer.PanelImage().Bits().data());
        benchmark::ClobberMemory();
    }
    // Drawn cell by cell over many renders, the glass must equal one drawing from scratch.
    CModuleRenderer fresh(model, window);
    fresh.LoadImages(*FindModuleSize("40x2"), kDefaultModuleTheme);
    fresh.Render(false);
    if (!(fresh.PanelImage() == renderer.PanelImage())) {
        state.SkipWithError("the glass does not show what was rendered");
    }
    const auto kPerTime = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ns_per_render"] = benchmark::Counter(iterations / 1e9, kPerTime);
    state.counters["core_pct_at_line_rate"] = benchmark::Counter(iterations / (kRendersPerSecond * 100.0), kPerTime);
    state.SetLabel("a display shift per render, all 80 cells changing");
}

// What a frame that changes nothing visible costs while the module view shows: every cell's dots
// are worked out and compared, none is drawn.
void BM_ModuleRenderNothingChanged40x2(benchmark::State& state) {
    CModuleController model;
    model.Execute({false, false, 0x38});
    model.Execute({false, false, 0x0C});
    NoWindow window;
    CModuleRenderer renderer(model, window);
    renderer.LoadImages(*FindModuleSize("40x2"), kDefaultModuleTheme);
    renderer.Render(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.Render(false));
    }
    const auto kPerTime = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ns_per_render"] = benchmark::Counter(iterations / 1e9, kPerTime);
    state.counters["core_pct_at_line_rate"] = benchmark::Counter(iterations / (kRendersPerSecond * 100.0), kPerTime);
}

} // namespace

BENCHMARK(BM_RenderAllCells);
BENCHMARK(BM_ModuleRenderAllCells40x2);
BENCHMARK(BM_ModuleRenderNothingChanged40x2);
