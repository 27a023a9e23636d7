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

inline float next_unit() {
    state = (state * MULTIPLIER + INCREMENT) & STATE_MASK;
    return static_cast<float>(state) / 16777216.0f;
}

}  // namespace UnitRandom
