// Steps per second of the painter for each picture type, beside the plain reference walk of the
// same steps (the golden tests' oracle), and the cost of the keyboard check alone.
#include <benchmark/benchmark.h>

#include <cstring>

#include "console/poll_key.h"
#include "host_headless/scripted_keys.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "painter/walk_generator.h"
#include "reference_walk.h"
#include "run_box_painter.h"
#include "screen/indexed_screen.h"
#include "tuned_point_painter.h"
#include "walk_setup.h"

namespace {

constexpr int64_t STEPS = 1 << 20;

// The in-memory surface, cleared, as set_graphics_mode leaves it, without any host display.
void clear_surface() {
    std::memset(Machine::video.pixels, 0, sizeof Machine::video.pixels);
    Machine::video.graphics = true;
}

void multiplier_args(benchmark::internal::Benchmark* b) {
    for (int type = 0; type <= 4; ++type) {
        b->Args({type, 1});
        b->Args({type, 5});
        if (type == 1 || type >= 3) b->Args({type, 40});
    }
    b->ArgNames({"type", "mult"});
}

void BM_Painter(benchmark::State& state) {
    const PlotSettings settings = settings_of_args(state);
    for (auto _ : state) {
        state.PauseTiming();
        clear_surface();
        start_walk(STEPS);
        state.ResumeTiming();
        RandomWalker::paint(settings);
        benchmark::DoNotOptimize(Machine::video.pixels[0]);
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_Painter)->Apply(multiplier_args)->Unit(benchmark::kMillisecond);

// The same walks drawing from the long generator (PCG32): what --generator long costs a step.
void BM_PainterLong(benchmark::State& state) {
    PlotSettings settings = settings_of_args(state);
    settings.generator = WalkGeneratorKind::LONG;
    for (auto _ : state) {
        state.PauseTiming();
        clear_surface();
        start_walk(STEPS);
        WalkGenerator::seed(WalkGeneratorKind::LONG, 0);
        state.ResumeTiming();
        RandomWalker::paint(settings);
        benchmark::DoNotOptimize(Machine::video.pixels[0]);
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_PainterLong)->Apply(multiplier_args)->Unit(benchmark::kMillisecond);

void BM_ReferencePainter(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const int multiplier = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        Reference::Walk walk;
        state.ResumeTiming();
        Reference::run(walk, type, multiplier, multiplier, STEPS);
        benchmark::DoNotOptimize(walk.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_ReferencePainter)->Apply(multiplier_args)->Unit(benchmark::kMillisecond);

void box_multiplier_args(benchmark::internal::Benchmark* b) {
    for (int type = 3; type <= 4; ++type)
        for (int multiplier : {1, 5, 40}) b->Args({type, multiplier});
    b->ArgNames({"type", "mult"});
}

// A yardstick is only worth comparing with if it paints the same picture: the painter's surface
// after the same steps against what the yardstick's last run left (its pixel function).
bool painter_agrees_with(const PlotSettings& settings, uint8_t (*yardstick_pixel)(int, int)) {
    clear_surface();
    start_walk(STEPS);
    RandomWalker::paint(settings);
    for (int y = 0; y < IndexedScreen::SURFACE_HEIGHT; ++y)
        for (int x = 0; x < IndexedScreen::SURFACE_WIDTH; ++x)
            if (Machine::video.pixels[y * IndexedScreen::SURFACE_WIDTH + x] !=
                yardstick_pixel(x, y))
                return false;
    return true;
}

// The box types against the same steps with boxes drawn as clipped rows of memset runs.
void BM_RunBoxReference(benchmark::State& state) {
    const PlotSettings settings = settings_of_args(state);
    for (auto _ : state) {
        state.PauseTiming();
        RunBoxPainter::reset();
        ScriptedKeys::key_after(STEPS);
        state.ResumeTiming();
        RunBoxPainter::paint(settings.picture_type == FILLED_BOXES, settings.x_multiplier,
                             settings.y_multiplier);
        benchmark::DoNotOptimize(RunBoxPainter::pixel(160, 100));
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
    if (!painter_agrees_with(settings, RunBoxPainter::pixel))
        state.SkipWithError("the yardstick painted a different picture");
}
BENCHMARK(BM_RunBoxReference)->Apply(box_multiplier_args)->Unit(benchmark::kMillisecond);

void point_multiplier_args(benchmark::internal::Benchmark* b) {
    for (int multiplier : {1, 5, 40}) b->Args({PSET_SCALED, multiplier});
    b->ArgNames({"type", "mult"});
}

// The scaled point type against the same steps written independently and tightly.
void BM_TunedPointReference(benchmark::State& state) {
    const PlotSettings settings = settings_of_args(state);
    for (auto _ : state) {
        state.PauseTiming();
        TunedPointPainter::reset();
        ScriptedKeys::key_after(STEPS);
        state.ResumeTiming();
        TunedPointPainter::paint(settings.x_multiplier, settings.y_multiplier);
        benchmark::DoNotOptimize(TunedPointPainter::pixel(160, 100));
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
    if (!painter_agrees_with(settings, TunedPointPainter::pixel))
        state.SkipWithError("the yardstick painted a different picture");
}
BENCHMARK(BM_TunedPointReference)->Apply(point_multiplier_args)->Unit(benchmark::kMillisecond);

void empty_box_multiplier_args(benchmark::internal::Benchmark* b) {
    for (int multiplier : {1, 5, 40}) b->Args({EMPTY_BOXES, multiplier});
    b->ArgNames({"type", "mult"});
}

// The empty boxes against the same steps written independently and tightly: the floor.
void BM_TunedBoxReference(benchmark::State& state) {
    const PlotSettings settings = settings_of_args(state);
    for (auto _ : state) {
        state.PauseTiming();
        TunedPointPainter::reset();
        ScriptedKeys::key_after(STEPS);
        state.ResumeTiming();
        TunedPointPainter::paint_empty_boxes(settings.x_multiplier, settings.y_multiplier);
        benchmark::DoNotOptimize(TunedPointPainter::pixel(160, 100));
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
    if (!painter_agrees_with(settings, TunedPointPainter::pixel))
        state.SkipWithError("the yardstick painted a different picture");
}
BENCHMARK(BM_TunedBoxReference)->Apply(empty_box_multiplier_args)->Unit(benchmark::kMillisecond);

// The keyboard check alone, as the painter calls it once per step. Alone it is bound by the
// latency of its counter in memory, which in a step overlaps with the position arithmetic.
void BM_PollKey(benchmark::State& state) {
    ScriptedKeys::reset();
    for (auto _ : state) {
        ScriptedKeys::key_after(STEPS);
        for (;;) {
            const KeyText key = poll_key();
            benchmark::DoNotOptimize(key);
            if (!key.empty()) break;
        }
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_PollKey)->Unit(benchmark::kMillisecond);

// What the check adds to a type-0 step: the painter's step built from the same pieces, ended by
// poll_key or by a plain count. With the check it should run as fast as BM_Painter/type:0.
template <bool WITH_KEY_CHECK>
void BM_Type0Step(benchmark::State& state) {
    ScriptedKeys::reset();
    for (auto _ : state) {
        state.PauseTiming();
        clear_surface();
        start_walk(STEPS);
        state.ResumeTiming();
        int32_t x = 160, y = 100;
        for (int64_t n = 0;; ++n) {
            const UnitRandom::StatePair draws = UnitRandom::next_state_pair();
            bool wrapped = false;
            x = RandomWalker::onto_surface(
                RandomWalker::rounded_sum(x, 1, RandomWalker::step_units(draws.first)), 319,
                wrapped, SourceSite::current());
            y = RandomWalker::onto_surface(
                RandomWalker::rounded_sum(y, 1, RandomWalker::step_units(draws.second)), 199,
                wrapped, SourceSite::current());
            const auto px = static_cast<int16_t>(x), py = static_cast<int16_t>(y);
            const auto colour = static_cast<int16_t>(IndexedScreen::read_pixel(px, py) + 1);
            IndexedScreen::plot(px, py, colour > 255 ? int16_t{255} : colour);
            if constexpr (WITH_KEY_CHECK) {
                if (!poll_key().empty()) break;
            } else {
                if (n + 1 == STEPS) break;
            }
        }
        benchmark::DoNotOptimize(Machine::video.pixels[0]);
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
// The chain that every type-0 step waits for, alone: the generator's state and the position
// from the step before, without the pixels (a running sum of the positions keeps the compiler
// from dropping the walk, off the chain). BM_Painter/type:0 against it is the painter's cost
// beyond what the walk itself must take one step after another.
void BM_Type0Chain(benchmark::State& state) {
    for (auto _ : state) {
        UnitRandom::state = UnitRandom::START_STATE;
        struct {
            int32_t x, y;
        } walk{160, 100};
        uint64_t sum = 0;
        for (int64_t n = 0; n < STEPS; ++n) {
            const UnitRandom::StatePair draws = UnitRandom::next_state_pair();
            bool wrapped = false;
            walk.x = RandomWalker::onto_surface(
                RandomWalker::rounded_sum(walk.x, 1, RandomWalker::step_units(draws.first)), 319,
                wrapped, SourceSite::current());
            walk.y = RandomWalker::onto_surface(
                RandomWalker::rounded_sum(walk.y, 1, RandomWalker::step_units(draws.second)), 199,
                wrapped, SourceSite::current());
            sum += static_cast<uint64_t>(walk.y * 320 + walk.x);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_Type0Chain)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Type0Step<true>)->Name("BM_Type0Step/with_key_check")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type0Step<false>)->Name("BM_Type0Step/counted")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
