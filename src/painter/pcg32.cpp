/*
 * Seeds the generator by advancing it before and after adding the start, discarding both outputs.
 */
#include "painter/pcg32.h"

namespace Pcg32 {

Generator walk_generator = seeded(0, WALK_SEQUENCE);

Generator seeded(uint64_t start, uint64_t sequence) {
    // Sequence 54 gives increment 109.
    Generator generator{0, (sequence << 1u) | 1u};
    next_output(generator);
    generator.state += start;
    next_output(generator);
    return generator;
}

}  // namespace Pcg32
