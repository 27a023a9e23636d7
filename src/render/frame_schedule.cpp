#include "render/frame_schedule.h"

#include <cmath>

namespace FrameSchedule {

namespace {

// round(N x k / F) without the 64-bit overflow of N x k: N = q F + r gives N k / F = q k + r k / F,
// and 2 r k stays below 2 F x F, within 64 bits for any F up to 2^31.
uint64_t linear_steps(uint64_t total, uint32_t frames, uint32_t k) {
    const uint64_t whole = total / frames;
    const uint64_t rest = total % frames;
    return whole * k + (2 * rest * k + frames) / (2 * uint64_t{frames});
}

// N^(k/F) in extended precision: N itself is exact there (64-bit mantissa), and the power is
// within a few parts in 10^19, so only a power that close to a half could round the other way.
// It grows with k and stays below N for k < F.
uint64_t log_steps(uint64_t total, uint32_t frames, uint32_t k) {
    if (total <= 1) return total;
    const long double exponent = static_cast<long double>(k) / static_cast<long double>(frames);
    const long double value = std::pow(static_cast<long double>(total), exponent);
    return static_cast<uint64_t>(std::floor(value + 0.5L));
}

}  // namespace

uint64_t steps_of_frame(const Schedule& schedule, uint32_t k) {
    if (k >= schedule.frames) return schedule.total_steps;
    if (schedule.spacing == Spacing::LINEAR)
        return linear_steps(schedule.total_steps, schedule.frames, k);
    return log_steps(schedule.total_steps, schedule.frames, k);
}

}  // namespace FrameSchedule
