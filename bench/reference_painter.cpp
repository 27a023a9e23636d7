/*
 * Walks a point at random over a private 320 x 200 surface with a private generator, leaving
 * poll_key as the one thing shared with the painter. Each step draws x and then y, rounds and
 * wraps the position, reads the pixel there and passes its value plus one to the shape for the
 * picture type, which writes through the bounds-checked plot. Surface and generator state outlive
 * a call, so reset must come before a paint that has to start afresh.
 */
#include "reference_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "console/poll_key.h"

namespace ReferencePainter {

namespace {

uint8_t pixels[200][320];
uint32_t state = 0x50000;

float next_unit() {
    // Wrapping at 2^32 does no harm because 2^24 divides it. A state below 2^24 is exact in a
    // float, so the result lies in [0, 1).
    state = (state * 16598013u + 12820163u) % 16777216u;
    return static_cast<float>(state) / 16777216.0f;
}

void plot(int x, int y, int colour) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200) pixels[y][x] = static_cast<uint8_t>(colour);
}

int read_pixel(int x, int y) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200) return pixels[y][x];
    return -1;
}

// The incremental form of the quarter-pixel rule, one checked pixel at a time.
void line(int x1, int y1, int x2, int y2, int colour) {
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1, dy = std::abs(y2 - y1), sy = y2 >= y1 ? 1 : -1;
    const bool steep = dy >= dx;
    const int major = steep ? dy : dx, minor = steep ? dx : dy;
    // The minor axis moves once e reaches 0: from (0,0) to (4,1) e starts at 0, so y steps at once
    // and the rest runs along y = 1.
    int x = x1, y = y1, e = 4 * minor - major;
    for (int i = 0; i <= major; ++i) {
        plot(x, y, colour);
        if (e < 0) {
            if (steep)
                y += sy;
            else
                x += 1;
            e += 4 * minor;
        } else {
            x += 1;
            y += sy;
            e += 4 * (minor - major);
        }
    }
}

void box(int x1, int y1, int x2, int y2, int colour) {
    line(x1, y2, x2, y2, colour);
    line(x1, y1, x2, y1, colour);
    line(x2, y1, x2, y2, colour);
    line(x1, y1, x1, y2, colour);
}

void filled_box(int x1, int y1, int x2, int y2, int colour) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) plot(x, y, colour);
}

int rounded(double value) {
    // In the default rounding mode ties go to even, so 160.5 gives 160.
    const double r = std::nearbyint(value);
    if (r < -32768.0 || r > 32767.0) std::abort();
    return static_cast<int>(r);
}

}  // namespace

void reset() {
    for (auto& row : pixels)
        for (auto& p : row) p = 0;
    state = 0x50000;
}

uint8_t pixel(int x, int y) {
    return pixels[y][x];
}

void paint(int picture_type, int x_multiplier, int y_multiplier) {
    if (picture_type == 0) x_multiplier = y_multiplier = 1;
    int x = 160, y = 100;
    for (;;) {
        const float step_x = 2.0f * next_unit() - 1.0f;
        const float step_y = 2.0f * next_unit() - 1.0f;
        const int prev_x = x, prev_y = y;
        x = rounded(x + x_multiplier * static_cast<double>(step_x));
        y = rounded(y + y_multiplier * static_cast<double>(step_y));
        // A wrapped step still moves the walk and polls for a key, but types 2 to 4 draw nothing
        // for it.
        bool wrapped = false;
        if (x < 0) x = 319, wrapped = true;
        if (x > 319) x = 0, wrapped = true;
        if (y < 0) y = 199, wrapped = true;
        if (y > 199) y = 0, wrapped = true;
        int colour = read_pixel(x, y) + 1;
        if (colour > 255) colour = 255;
        if (picture_type <= 1)
            plot(x, y, colour);
        else if (!wrapped && picture_type == 2)
            line(prev_x, prev_y, x, y, colour);
        else if (!wrapped && picture_type == 3)
            box(prev_x, prev_y, x, y, colour);
        else if (!wrapped && picture_type == 4)
            filled_box(prev_x, prev_y, x, y, colour);
        if (!poll_key().empty()) return;
    }
}

}  // namespace ReferencePainter
