/*
 * Holds the one generator state that all draws advance in turn.
 */
#include "painter/unit_random.h"
namespace UnitRandom {
uint32_t state = START_STATE;
}
