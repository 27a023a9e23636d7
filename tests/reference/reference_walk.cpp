/*
 * Moves a point about a surface by pseudo-random steps and paints them as pixels, lines, box
 * outlines or filled boxes. A Walk carries the state: on_surface prepares it, run draws two
 * generator values per step and changes the pixels through plot, and hash condenses them for
 * comparison. Equal starting walks and arguments give equal pictures.
 */
#include "reference_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Reference {

namespace {

void plot(Walk& w, int x, int y, int colour) {
    if (x >= 0 && x < w.width && y >= 0 && y < w.height)
        w.pixels[static_cast<size_t>(y * w.width + x)] = static_cast<uint8_t>(colour);
}

// Ordering the ends left to right gives the same pixels in both directions. The minor axis moves
// on once its fraction reaches a quarter: dx = 4, dy = 1 gives offsets 0, 1, 1, 1, 1.
void line(Walk& w, int x1, int y1, int x2, int y2, int colour) {
    int xa = x1, ya = y1, xb = x2, yb = y2;
    if (x2 < x1) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    const int dx = xb - xa, dy = std::abs(yb - ya), s = yb >= ya ? 1 : -1;
    if (dy < dx) {
        for (int i = 0; i <= dx; ++i)
            plot(w, xa + i, ya + s * ((4 * i * dy + 3 * dx) / (4 * dx)), colour);
    } else if (dy == 0) {
        // Here dy >= dx, so this is a single point; the branch below would divide by zero.
        plot(w, xa, ya, colour);
    } else {
        for (int j = 0; j <= dy; ++j)
            plot(w, xa + (4 * j * dx + 3 * dy) / (4 * dy), ya + s * j, colour);
    }
}

}  // namespace

uint64_t fnv1a(const uint8_t* bytes, size_t count) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

Walk on_surface(int width, int height, uint32_t state) {
    Walk w;
    w.width = width;
    w.height = height;
    w.pixels.assign(static_cast<size_t>(width * height), 0);
    w.state = state;
    return w;
}

float next_unit(Walk& w) {
    // Overflow at 2^32 is harmless because 2^24 divides it.
    w.state = (w.state * 16598013u + 12820163u) % 16777216u;
    return static_cast<float>(w.state) / 16777216.0f;
}

void run(Walk& w, int type, int x_multiplier, int y_multiplier, long steps,
         std::vector<Visit>* visits) {
    // Each call starts at the centre again, while pixels, generator state and wraps carry on.
    int x = w.width / 2, y = w.height / 2;
    for (long n = 0; n < steps; ++n) {
        const float step_x = 2.0f * next_unit(w) - 1.0f;
        const float step_y = 2.0f * next_unit(w) - 1.0f;
        const int prev_x = x, prev_y = y;
        const double sum_x = type == 0 ? x + static_cast<double>(step_x)
                                       : x + x_multiplier * static_cast<double>(step_x);
        const double sum_y = type == 0 ? y + static_cast<double>(step_y)
                                       : y + y_multiplier * static_cast<double>(step_y);
        x = static_cast<int>(std::nearbyint(sum_x));
        y = static_cast<int>(std::nearbyint(sum_y));
        // Tested before wrapping; the step that ends the walk is neither painted nor noted.
        if (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
            w.overflow_step = n + 1;
            return;
        }
        bool wrapped = false;
        // The overshoot is dropped: at width 320, x = -5 becomes 319, not 315.
        if (x < 0) x = w.width - 1, wrapped = true;
        if (x > w.width - 1) x = 0, wrapped = true;
        if (y < 0) y = w.height - 1, wrapped = true;
        if (y > w.height - 1) y = 0, wrapped = true;
        w.wraps += wrapped;
        // Read before painting, then used for the whole shape. A wrapped step of types 2 to 4
        // paints nothing, yet its visit is noted.
        const int colour = std::min(w.pixels[static_cast<size_t>(y * w.width + x)] + 1, 255);
        if (visits != nullptr) visits->push_back({x, y, colour});
        if (type <= 1) {
            plot(w, x, y, colour);
        } else if (!wrapped && type == 2) {
            line(w, prev_x, prev_y, x, y, colour);
        } else if (!wrapped && type == 3) {
            line(w, prev_x, y, x, y, colour);
            line(w, prev_x, prev_y, x, prev_y, colour);
            line(w, x, prev_y, x, y, colour);
            line(w, prev_x, prev_y, prev_x, y, colour);
        } else if (!wrapped && type == 4) {
            for (int row = std::min(prev_y, y); row <= std::max(prev_y, y); ++row)
                for (int col = std::min(prev_x, x); col <= std::max(prev_x, x); ++col)
                    plot(w, col, row, colour);
        }
    }
}

uint64_t hash(const Walk& w) {
    return fnv1a(w.pixels.data(), w.pixels.size());
}

}  // namespace Reference
