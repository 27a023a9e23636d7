#pragma once
// The painting loop of the display benchmarks: type 0 walks of a fixed length from a cleared
// surface and the generator's start state, with a callback every so many keyboard checks standing
// in for a host's frame timer, and the steps a second reported.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "base/plot_settings.h"
#include "host_headless/scripted_keys.h"
#include "machine/video.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"

inline void timed_type0_walks(benchmark::State& state, int64_t steps, uint64_t interval,
                              void (*every_interval)(uint64_t polls_made)) {
    PlotSettings settings;  // type 0, the default
    ScriptedKeys::reset();
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(Machine::video.pixels, 0, sizeof Machine::video.pixels);
        UnitRandom::state = UnitRandom::START_STATE;
        ScriptedKeys::key_after(static_cast<uint64_t>(steps));
        ScriptedKeys::progress(interval, every_interval);
        state.ResumeTiming();
        RandomWalker::paint(settings);
        benchmark::DoNotOptimize(Machine::video.pixels[0]);
    }
    ScriptedKeys::progress(0, nullptr);
    state.counters["steps_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * steps), benchmark::Counter::kIsRate);
}
