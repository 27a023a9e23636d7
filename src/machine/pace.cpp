#include "machine/pace.h"

#include <algorithm>

#include "machine/keyboard.h"

namespace Pace {

namespace {

// The schedule is looked at about this often, so that every frame (60 a second) shows about a
// sixtieth of the pace more steps.
constexpr int64_t LOOK_PERIOD_NS = 4'000'000;
// Behind by more than this (a suspended process, a slow frame), the schedule forgives the debt
// instead of painting it in a burst.
constexpr int64_t MAX_DEBT_NS = 100'000'000;

struct Schedule {
    uint64_t steps_per_second = DEFAULT_STEPS_PER_SECOND;
    int64_t epoch_ns = 0;   // when the current loop's schedule began
    uint64_t origin = 0;    // Machine::checks_made() then
    bool key_wait = false;  // a loop that waits for a key runs
};

Schedule schedule;

// The pace the running loop keeps.
uint64_t loop_pace() {
    if (schedule.key_wait && schedule.steps_per_second == UNPACED) return DEFAULT_STEPS_PER_SECOND;
    return schedule.steps_per_second;
}

int64_t due_of(uint64_t checks) {
    // checks * 1e9 / pace without overflow: whole seconds, then the rest, whose product with 1e9
    // stays below 2^64 for every pace up to 10^10.
    const uint64_t pace = loop_pace();
    const uint64_t ns = checks / pace * 1'000'000'000u + checks % pace * 1'000'000'000u / pace;
    return schedule.epoch_ns + static_cast<int64_t>(ns);
}

}  // namespace

uint64_t steps_per_second() {
    return schedule.steps_per_second;
}

void set_steps_per_second(uint64_t steps) {
    schedule.steps_per_second = steps;
}

void begin_key_wait() {
    schedule.key_wait = true;
}

void end_key_wait() {
    schedule.key_wait = false;
}

void start_loop(int64_t now_ns) {
    schedule.epoch_ns = now_ns;
    schedule.origin = Machine::checks_made();
}

int64_t due_ns(int64_t now_ns) {
    if (loop_pace() == UNPACED) return 0;
    const int64_t due = due_of(Machine::checks_made() - schedule.origin);
    if (now_ns - due > MAX_DEBT_NS) {
        start_loop(now_ns);
        return now_ns;
    }
    return due;
}

int64_t chunk_limit() {
    const uint64_t pace = loop_pace();
    if (pace == UNPACED) return INT64_MAX;
    const uint64_t per_look = pace * LOOK_PERIOD_NS / 1'000'000'000u;
    return per_look < 1 ? 1 : static_cast<int64_t>(per_look);
}

int64_t adapted_chunk(int64_t chunk, int64_t elapsed_ns, int64_t period_ns) {
    constexpr int64_t MAX_CHUNK = int64_t{1} << 22;
    int64_t next = chunk;
    if (elapsed_ns < period_ns / 2)
        next = chunk * 2;
    else if (elapsed_ns > period_ns * 2)
        next = chunk * period_ns / elapsed_ns;
    return std::clamp<int64_t>(next, 1, MAX_CHUNK);
}

void start_next_chunk(Chunk& chunk, int64_t now_ns, int64_t period_ns) {
    if (!chunk.fresh)
        chunk.adapted = adapted_chunk(chunk.adapted, now_ns - chunk.began_ns, period_ns);
    chunk.fresh = false;
    Machine::set_countdown(std::min(chunk.adapted, chunk_limit()));
}

}  // namespace Pace
