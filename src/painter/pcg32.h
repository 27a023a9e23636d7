#pragma once
// The long generator: PCG32, the minimal 64-bit-state generator of the PCG family (a 64-bit
// linear congruential state, its output permuted by an xorshift and a rotation that the state's
// top bits choose). Its period is 2^64 outputs, so a walk that draws from it never comes back to
// where it started, however long it is painted.
#include <cstdint>

#include "painter/unit_random.h"

namespace Pcg32 {

constexpr uint64_t MULTIPLIER = 6364136223846793005u;
// The stream that every walk uses: the start chooses the state within it.
constexpr uint64_t WALK_SEQUENCE = 54;

struct Generator {
    uint64_t state;
    uint64_t increment;  // always odd
};

extern Generator walk_generator;

// Advances the generator once and returns the 32-bit output of the state it had.
inline uint32_t next_output(Generator& generator) {
    const uint64_t old = generator.state;
    generator.state = old * MULTIPLIER + generator.increment;
    const auto shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<uint32_t>(old >> 59u);
    return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
}

// The generator on stream `sequence` at the position that `start` selects, as the PCG paper's
// pcg32_srandom seeds it.
Generator seeded(uint64_t start, uint64_t sequence);

// Two draws for one step of the walk, each the top 24 bits of an output: the values the classic
// generator's 24-bit states take in the same places.
inline UnitRandom::StatePair next_draw_pair() {
    const uint32_t first = next_output(walk_generator) >> 8u;
    const uint32_t second = next_output(walk_generator) >> 8u;
    return {first, second};
}

}  // namespace Pcg32
