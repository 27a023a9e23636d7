// Steps per second of the painter for each picture type, beside a plain reference loop of the
// same steps, and the cost of the keyboard check alone.
#include <benchmark/benchmark.h>

#include <cstring>

#include "console/poll_key.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "reference_painter.h"
#include "screen/indexed_screen.h"

namespace {

constexpr int64_t STEPS = 1 << 20;

// The in-memory surface, cleared, as set_graphics_mode leaves it, without any host display.
void clear_surface() {
    std::memset(IndexedScreen::surface.pixels, 0, sizeof IndexedScreen::surface.pixels);
    IndexedScreen::surface.graphics = true;
}

void multiplier_args(benchmark::internal::Benchmark* b) {
    for (int type = 0; type <= 4; ++type) {
        b->Args({type, 1});
        b->Args({type, 5});
        if (type >= 3) b->Args({type, 40});
    }
    b->ArgNames({"type", "mult"});
}

void BM_Painter(benchmark::State& state) {
    PlotSettings settings;
    settings.picture_type = static_cast<int16_t>(state.range(0));
    settings.x_multiplier = settings.y_multiplier = static_cast<int16_t>(state.range(1));
    PollKey::select_source(PollKey::KeySource::SCRIPTED);
    for (auto _ : state) {
        state.PauseTiming();
        clear_surface();
        UnitRandom::state = UnitRandom::START_STATE;
        PollKey::script_key_after(STEPS);
        state.ResumeTiming();
        RandomWalker::paint(settings);
        benchmark::DoNotOptimize(IndexedScreen::surface.pixels[0]);
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_Painter)->Apply(multiplier_args)->Unit(benchmark::kMillisecond);

void BM_ReferencePainter(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const int multiplier = static_cast<int>(state.range(1));
    PollKey::select_source(PollKey::KeySource::SCRIPTED);
    for (auto _ : state) {
        state.PauseTiming();
        ReferencePainter::reset();
        PollKey::script_key_after(STEPS);
        state.ResumeTiming();
        ReferencePainter::paint(type, multiplier, multiplier);
        benchmark::DoNotOptimize(ReferencePainter::pixel(160, 100));
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_ReferencePainter)->Apply(multiplier_args)->Unit(benchmark::kMillisecond);

// The keyboard check alone, as the painter calls it once per step.
void BM_PollKey(benchmark::State& state) {
    PollKey::select_source(PollKey::KeySource::SCRIPTED);
    for (auto _ : state) {
        PollKey::script_key_after(STEPS);
        for (;;) {
            const KeyText key = poll_key();
            benchmark::DoNotOptimize(key);
            if (!key.empty()) break;
        }
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_PollKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
