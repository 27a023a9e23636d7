/*
 * Joins the monotonic clock's seconds and nanoseconds into one count.
 */
#include "machine/clock.h"

#include <ctime>

namespace Machine {

int64_t now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying: 32-bit seconds would overflow from 3 s.
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace Machine
