#pragma once
// Conversion of a real value to a 16-bit signed integer, rounding half to even.
#include <cmath>
#include <cstdint>

#include "base/source_site.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "base/failure.h"

// True when a value lies outside -32768..32767, the range of every 16-bit integer of the run.
inline bool beyond_16_bits(int64_t value) {
    return static_cast<uint64_t>(value) + 32768u > 65535u;
}

// Rounds to the nearest integer, ties to the even neighbour (the default rounding mode); a result
// outside -32768..32767 raises OVERFLOW at the caller's location.
inline int16_t round_to_int(double value, SourceSite where = SourceSite::current()) {
#if defined(__x86_64__) || defined(_M_X64)
    // cvtsd2si rounds under the current mode, which the program never changes from
    // round-to-nearest-even. NaN and values beyond 64 bits give INT64_MIN, which fails the range
    // test like any other value out of range.
    const int64_t rounded = _mm_cvtsd_si64(_mm_set_sd(value));
    if (beyond_16_bits(rounded)) [[unlikely]]
        raise_failure(OVERFLOW, where);
    return static_cast<int16_t>(rounded);
#else
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) [[unlikely]]
        raise_failure(OVERFLOW, where);
    return static_cast<int16_t>(rounded);
#endif
}
