#pragma once
// The machine's clock.
#include <cstdint>

namespace Machine {

// Monotonic time in nanoseconds.
int64_t now_ns();

}  // namespace Machine
