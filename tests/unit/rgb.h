#pragma once
// Test helper: a palette colour as one value that checks compare and print, as (red, green,
// blue), when they fail.
#include <cstdint>
#include <ostream>

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << c.red << ", " << c.green << ", " << c.blue << ')';
}

// The colour of one palette entry of three bytes, red first.
inline Rgb rgb_of(const uint8_t colour[3]) {
    return {colour[0], colour[1], colour[2]};
}
