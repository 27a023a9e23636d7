#pragma once
// The batch renderer's progress bar on standard error: shown only when the run is long, redrawn
// in place a few times a second.
#include <cstdint>

namespace ProgressBar {

// A run of total_steps begins now.
void begin(uint64_t total_steps);
// steps_done of the total are painted; draws when it is time to.
void report(uint64_t steps_done);
// Removes the bar, if it was drawn.
void erase();

}  // namespace ProgressBar
