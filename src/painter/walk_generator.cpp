/*
 * Overwrites the state of the chosen walk generator and leaves the other one as it was.
 */
#include "painter/walk_generator.h"

#include "painter/pcg32.h"

namespace WalkGenerator {

void seed(WalkGeneratorKind kind, uint64_t start) {
    // The mask keeps the low 24 bits, so a start of 0x1050000 becomes 0x50000.
    if (kind == WalkGeneratorKind::LONG)
        Pcg32::walk_generator = Pcg32::seeded(start, Pcg32::WALK_SEQUENCE);
    else
        UnitRandom::state = static_cast<uint32_t>(start & UnitRandom::STATE_MASK);
}

}  // namespace WalkGenerator
