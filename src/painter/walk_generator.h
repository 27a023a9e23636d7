#pragma once
// Which generator drives the walk and where it starts: the classic 24-bit generator, whose
// sequence of steps comes back every 8,388,608 steps, or the long one (PCG32), which does not
// come back within any painting. Both give the walk 24-bit draws; only their source differs.
#include <cstdint>

#include "base/plot_settings.h"
#include "painter/unit_random.h"

namespace WalkGenerator {

// Steps after which the classic generator is back in its start state: two draws a step from a
// sequence of 2^24.
constexpr uint64_t CLASSIC_PERIOD_STEPS = uint64_t{1} << 23;

// The highest start each generator takes: a 24-bit state, or any 64-bit value.
constexpr uint64_t highest_start(WalkGeneratorKind kind) {
    return kind == WalkGeneratorKind::LONG ? UINT64_MAX : UnitRandom::STATE_MASK;
}

// The default start of each: morvik's own state for the classic one, 0 for the long one.
constexpr uint64_t default_start(WalkGeneratorKind kind) {
    return kind == WalkGeneratorKind::LONG ? 0 : UnitRandom::START_STATE;
}

// Puts the chosen generator at `start` (at most highest_start), before the walk's first step.
void seed(WalkGeneratorKind kind, uint64_t start);

}  // namespace WalkGenerator
