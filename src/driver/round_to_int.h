#pragma once
// Conversion of a real value to a 16-bit signed integer, rounding half to even.
#include <cmath>
#include <cstdint>
#include <source_location>

#include "driver/failure_report.h"

// Rounds to the nearest integer, ties to the even neighbour (the default rounding mode); a result
// outside -32768..32767 raises OVERFLOW at the caller's location.
inline int16_t round_to_int(double value,
                            std::source_location where = std::source_location::current()) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) [[unlikely]]
        raise_failure(OVERFLOW, where);
    return static_cast<int16_t>(rounded);
}
