#pragma once
// Which step each frame of a time-lapse shows: frame k of F (1 to F) is the picture after
// steps_of_frame(k) steps, from the first steps to all N of them.
#include <cstdint>

namespace FrameSchedule {

enum class Spacing : uint8_t {
    LINEAR,  // round(N x k / F): the same number of steps between frames
    LOG,     // round(N^(k/F)): the same ratio between frames, so the early walk gets its share
};

struct Schedule {
    uint64_t total_steps;  // N
    uint32_t frames;       // F, at least 1
    Spacing spacing;
};

// The steps painted when frame k (1 to F) is taken; halves round up. The last frame is all N
// steps, and a frame never shows fewer steps than the one before it (frames may repeat a step).
uint64_t steps_of_frame(const Schedule& schedule, uint32_t k);

}  // namespace FrameSchedule
