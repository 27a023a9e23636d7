// Steps per second of the painter on surfaces larger than the classic one (morvik-render's
// --size), for each picture type, to set beside BM_Painter's classic figures.
#include <benchmark/benchmark.h>

#include "host_headless/scripted_keys.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "screen/indexed_screen.h"
#include "walk_setup.h"

namespace {

constexpr int64_t STEPS = 1 << 20;

void sized_args(benchmark::internal::Benchmark* b) {
    const int sizes[][2] = {{1920, 1080}, {3840, 2160}, {8192, 8192}};
    for (const auto& size : sizes)
        for (int type = 0; type <= 4; ++type)
            for (const int multiplier : {1, 5}) b->Args({type, multiplier, size[0], size[1]});
    b->ArgNames({"type", "mult", "width", "height"});
}

void BM_SizedPainter(benchmark::State& state) {
    const PlotSettings settings = settings_of_args(state);
    for (auto _ : state) {
        state.PauseTiming();
        IndexedScreen::set_sized_graphics_mode(static_cast<int16_t>(state.range(2)),
                                               static_cast<int16_t>(state.range(3)));
        start_walk(STEPS);
        state.ResumeTiming();
        RandomWalker::paint(settings);
        benchmark::DoNotOptimize(Machine::sized_surface.pixels);
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_SizedPainter)->Apply(sized_args)->Unit(benchmark::kMillisecond);

}  // namespace
