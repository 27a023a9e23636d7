#pragma once
// The machine's clock.
#include <cstdint>

namespace Machine {

// Monotonic time in nanoseconds (clock_gettime: usable in signal handlers too).
int64_t now_ns();

// One frame at 60 Hz: the hosts present the screen, and the web page gives the browser its
// turn, at least this often while a loop runs.
constexpr int64_t FRAME_NS = 1'000'000'000 / 60;

}  // namespace Machine
