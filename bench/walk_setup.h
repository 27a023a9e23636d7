#pragma once
// The start of the painter benchmarks' walks: the settings that a benchmark's arguments stand
// for, and each walk begun from the generator's start state with a key due after its steps.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/plot_settings.h"
#include "host_headless/scripted_keys.h"
#include "painter/unit_random.h"

// The picture type is the first argument, both multipliers the second. The scripted keys start
// afresh, so that no key of an earlier benchmark is still due.
inline PlotSettings settings_of_args(const benchmark::State& state) {
    PlotSettings settings;
    settings.picture_type = static_cast<int16_t>(state.range(0));
    settings.x_multiplier = settings.y_multiplier = static_cast<int16_t>(state.range(1));
    ScriptedKeys::reset();
    return settings;
}

inline void start_walk(int64_t steps) {
    UnitRandom::state = UnitRandom::START_STATE;
    ScriptedKeys::key_after(static_cast<uint64_t>(steps));
}
