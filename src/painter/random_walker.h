#pragma once
// The random-walk painter: a point wanders from the centre and paints one colour index higher
// than what it finds, as a point, a line or a box, until a key is pressed.
#include <cstdint>

#include "base/failure.h"
#include "base/plot_settings.h"
#include "base/round_to_int.h"
#include "base/source_site.h"

namespace RandomWalker {

// A step value 2u - 1, for u = state / 2^24 from the generator, is exactly (state - 2^23) / 2^23.
// The painter keeps its numerator, the step in units of 2^-23 pixel. The helpers below are the
// painter's arithmetic, kept here so that they can be checked against round_to_int directly.
constexpr int STEP_UNIT_BITS = 23;

inline int32_t step_units(uint32_t state) {
    return static_cast<int32_t>(state) - (int32_t{1} << STEP_UNIT_BITS);
}

// position + multiplier * step for a step in units of 2^-23, rounded half to even, computed
// exactly and not yet range-checked. The sum needs at most 40 bits, so double arithmetic is exact
// too and gives the same value; the integer form keeps conversions off the chain from one
// position to the next. Rounding half to even adds just under a half, plus one when the sum's
// whole part is odd, and drops the fraction. The position is a whole number, so only the
// product's fraction and the parity of the whole part take part.
inline int64_t rounded_sum(int32_t position, int32_t multiplier, int32_t step) {
    constexpr int64_t JUST_UNDER_HALF = (int64_t{1} << (STEP_UNIT_BITS - 1)) - 1;
    const int64_t product = int64_t{multiplier} * step;
    const int64_t odd_whole = (position ^ (product >> STEP_UNIT_BITS)) & 1;
    return position + ((product + JUST_UNDER_HALF + odd_whole) >> STEP_UNIT_BITS);
}

// The walk left the 16-bit range: raises OVERFLOW at `where`, noting the step for the line after
// the report. Out of line, so that the steps' code stays small.
[[noreturn]] void walk_overflow(SourceSite where);

// The edge rule for one coordinate, after its rounding. A value on the surface is within 16
// bits, so round_to_int's range check is made only on the way to the edge, where it costs
// nothing in the common case; a value beyond 16 bits sets `left_16_bits`, for the caller to
// report. A point that leaves the surface is put on the opposite edge, however far it went; a
// coordinate set to the last column or row is not moved again.
inline int32_t onto_surface(int64_t rounded, int32_t last, bool& wrapped, bool& left_16_bits) {
    if (static_cast<uint64_t>(rounded) <= static_cast<uint64_t>(last)) [[likely]]
        return static_cast<int32_t>(rounded);
    if (beyond_16_bits(rounded)) [[unlikely]]
        left_16_bits = true;
    wrapped = true;
    return rounded < 0 ? last : 0;
}

// The same, raising OVERFLOW at `where` for a value beyond 16 bits.
inline int32_t onto_surface(int64_t rounded, int32_t last, bool& wrapped, SourceSite where) {
    bool left_16_bits = false;
    const int32_t on_surface = onto_surface(rounded, last, wrapped, left_16_bits);
    if (left_16_bits) [[unlikely]]
        walk_overflow(where);
    return on_surface;
}

// The same rule for wide steps, which leave the surface often and in no pattern that a branch
// could predict: the edge is chosen by selects, and only the range check, which practically never
// fails, is a branch. For narrow steps the branch above is cheaper, since it is always right.
inline int32_t onto_surface_selected(int64_t rounded, int32_t last, bool& wrapped,
                                     bool& left_16_bits) {
    if (beyond_16_bits(rounded)) [[unlikely]]
        left_16_bits = true;
    const auto value = static_cast<int32_t>(rounded);
    const bool on = static_cast<uint32_t>(value) <= static_cast<uint32_t>(last);
    const int32_t edge = value < 0 ? last : 0;
    wrapped |= !on;
    return on ? value : edge;
}

// Steps of a multiplier this wide or wider leave the classic surface often enough, and in no
// pattern, that choosing the edge by selects costs less than a branch that is often wrong; for
// narrower steps the branch is nearly always right and costs less.
constexpr int32_t WIDE_STEP = 20;

inline bool wide_steps(int32_t x_multiplier, int32_t y_multiplier) {
    return x_multiplier >= WIDE_STEP || x_multiplier <= -WIDE_STEP || y_multiplier >= WIDE_STEP ||
           y_multiplier <= -WIDE_STEP;
}

// Runs the variant that the picture type selects, with the arguments that it takes, drawing from
// the generator that settings.generator names, as it stands. The steps that an overflow names are
// counted from this call.
void paint(const PlotSettings& settings);

// The walk alone, without the surface: calls visit with the position after each of `steps`
// steps of the settings' type and multipliers on the classic surface, drawing from the chosen
// generator as it stands, with the very step and edge rules of paint.
void follow_walk(const PlotSettings& settings, uint64_t steps,
                 void (*visit)(int32_t x, int32_t y, void* context), void* context);

}  // namespace RandomWalker
