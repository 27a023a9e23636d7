#pragma once
// The program's only source of random numbers: a 24-bit linear congruential generator with a
// fixed start state that is never reseeded, so every run draws the same sequence.
#include <cstdint>

namespace UnitRandom {

constexpr uint32_t START_STATE = 0x50000;
constexpr uint32_t MULTIPLIER = 0xFD43FD;
constexpr uint32_t INCREMENT = 0xC39EC3;
constexpr uint32_t STATE_MASK = 0xFFFFFF;

extern uint32_t state;

// Advances the generator once and returns the new 24-bit state.
inline uint32_t next_state() {
    state = (state * MULTIPLIER + INCREMENT) & STATE_MASK;
    return state;
}

// Two draws at once, the second computed from the current state directly (the generator's step
// applied twice is again a step of the same form), so a caller that draws in pairs waits for one
// multiplication per pair instead of two in a row. Leaves the generator where two next_state
// calls would.
constexpr uint32_t MULTIPLIER_TWICE = (MULTIPLIER * MULTIPLIER) & STATE_MASK;
constexpr uint32_t INCREMENT_TWICE = (MULTIPLIER * INCREMENT + INCREMENT) & STATE_MASK;

struct StatePair {
    uint32_t first, second;
};

inline StatePair next_state_pair() {
    const uint32_t start = state;
    const StatePair pair{(start * MULTIPLIER + INCREMENT) & STATE_MASK,
                         (start * MULTIPLIER_TWICE + INCREMENT_TWICE) & STATE_MASK};
    state = pair.second;
    return pair;
}

// Advances the generator once and returns the value of the new state, state / 2^24 in [0, 1).
// The quotient is exact: every 24-bit integer fits in the mantissa of a single.
inline float next_unit() {
    return static_cast<float>(next_state()) / 16777216.0f;
}

}  // namespace UnitRandom
