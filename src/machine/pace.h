#pragma once
// The pace of the machine: a host that paces its loops emulates a machine that makes a set
// number of keyboard checks (painter steps, prompt passes) a second, and sleeps while it is ahead
// of that pace. The interactive host and the web page's host share it.
#include <cstdint>

namespace Pace {

// The pace when nothing sets one (MORVIK_SPEED, the page's field): a picture grows over minutes, as
// on the PCs the program was made for, where a step took tens of microseconds.
constexpr uint64_t DEFAULT_STEPS_PER_SECOND = 30'000;
constexpr uint64_t MAX_STEPS_PER_SECOND = 10'000'000'000ull;
// Steps a second for `max`: no pacing at all.
constexpr uint64_t UNPACED = 0;

// Checks a second of the run; UNPACED when the loops run as fast as the machine.
uint64_t steps_per_second();
void set_steps_per_second(uint64_t steps);

// A loop that only waits for a key (the start prompt) keeps the default pace in an unpaced run:
// its dots show nothing faster than at the default, and a processor's core spun on them would be
// wasted. The painting keeps the run's pace.
void begin_key_wait();
void end_key_wait();

// A loop begins (its first look at the input): the schedule starts from now and from the
// keyboard checks made so far, so that time spent outside a loop is never made up for in a burst.
void start_loop(int64_t now_ns);
// The clock time by which the keyboard checks made since the loop began are due under the pace
// (0 when unpaced); the host sleeps until then when it is ahead.
int64_t due_ns(int64_t now_ns);
// How many checks the next chunk may hold, so that the schedule is looked at every few ms.
int64_t chunk_limit();

// The checks between two looks at the clock, adapted to what the last chunk cost so that a look
// comes about every `period_ns` of work whatever one pass of a loop costs: the chunk grows at
// most twofold a look, so that one fast measurement does not overshoot, and shrinks at once in
// proportion when the passes turned slow (a new loop with costlier passes).
int64_t adapted_chunk(int64_t chunk, int64_t elapsed_ns, int64_t period_ns);

// The chunk of keyboard checks that a host lets run between two looks at the clock.
struct Chunk {
    int64_t adapted = 256;  // about the checks that take the host's period of work
    int64_t began_ns = 0;   // clock when the running chunk began (the host sets it)
    bool fresh = true;      // the look is the first of a loop: nothing to adapt to
};

// At a look: adapts the chunk to what the last one cost (unless fresh), caps it by the pace and
// starts the keyboard's countdown with it.
void start_next_chunk(Chunk& chunk, int64_t now_ns, int64_t period_ns);

}  // namespace Pace
