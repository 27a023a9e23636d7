#include "tuned_point_painter.h"

#include <cstdlib>
#include <cstring>

#include "console/poll_key.h"

namespace TunedPointPainter {

namespace {

constexpr int WIDTH = 320, HEIGHT = 200;
constexpr uint32_t MASK = 0xFFFFFF, A = 0xFD43FD, C = 0xC39EC3;
constexpr uint32_t A2 = (A * A) & MASK, C2 = (A * C + C) & MASK;

uint8_t pixels[WIDTH * HEIGHT];
uint32_t state = 0x50000;

// position + step * multiplier / 2^23 rounded half to even, from the exact integer product:
// nearest by adding just under a half, and an exact tie moved up when the whole sum is odd.
int64_t rounded(int position, int64_t product) {
    const int64_t nearest = (product + 0x3FFFFF) >> 23;
    const int64_t tie = (product & 0x7FFFFF) == 0x400000;
    const int64_t sum = position + nearest + ((position + (product >> 23)) & tie);
    if (sum < -32768 || sum > 32767) std::abort();
    return sum;
}

// Off the surface is the opposite edge, chosen without a branch: below 0 the sign's mask keeps
// `last`, beyond it gives 0.
int wrap(int64_t v, int last) {
    const auto edge = static_cast<int>((v >> 63) & last);
    return static_cast<uint64_t>(v) <= static_cast<uint64_t>(last) ? static_cast<int>(v) : edge;
}

bool off_surface(int64_t v, int last) {
    return static_cast<uint64_t>(v) > static_cast<uint64_t>(last);
}

// The next pair of draws, each as a signed step of 2^23 units.
struct Draws {
    int64_t x, y;
};

Draws next_draws() {
    const uint32_t s1 = (state * A + C) & MASK, s2 = (state * A2 + C2) & MASK;
    state = s2;
    return {static_cast<int32_t>(s1) - 0x800000, static_cast<int32_t>(s2) - 0x800000};
}

// The box between two points on the surface: the rows of its top and bottom, then the two sides
// of each row between them.
void empty_box(int x1, int y1, int x2, int y2, uint8_t colour) {
    const int x_lo = x1 < x2 ? x1 : x2, x_hi = x1 < x2 ? x2 : x1;
    const int y_lo = y1 < y2 ? y1 : y2, y_hi = y1 < y2 ? y2 : y1;
    const auto width = static_cast<size_t>(x_hi - x_lo + 1);
    uint8_t* const top = pixels + y_lo * WIDTH + x_lo;
    uint8_t* const bottom = pixels + y_hi * WIDTH + x_lo;
    std::memset(top, colour, width);
    std::memset(bottom, colour, width);
    for (uint8_t* row = top + WIDTH; row < bottom; row += WIDTH) {
        row[0] = colour;
        row[width - 1] = colour;
    }
}

}  // namespace

void reset() {
    std::memset(pixels, 0, sizeof pixels);
    state = 0x50000;
}

uint8_t pixel(int x, int y) {
    return pixels[y * WIDTH + x];
}

void paint(int x_multiplier, int y_multiplier) {
    int x = 160, y = 100;
    for (;;) {
        const Draws draws = next_draws();
        x = wrap(rounded(x, x_multiplier * draws.x), WIDTH - 1);
        y = wrap(rounded(y, y_multiplier * draws.y), HEIGHT - 1);
        uint8_t& p = pixels[y * WIDTH + x];
        p = static_cast<uint8_t>(p + (p < 255));
        if (!poll_key().empty()) return;
    }
}

// A wrapped step draws nothing; its colour is one more than the new corner held, at most 255.
void paint_empty_boxes(int x_multiplier, int y_multiplier) {
    int x = 160, y = 100;
    for (;;) {
        const Draws draws = next_draws();
        const int64_t new_x = rounded(x, x_multiplier * draws.x);
        const int64_t new_y = rounded(y, y_multiplier * draws.y);
        const bool wrapped = off_surface(new_x, WIDTH - 1) || off_surface(new_y, HEIGHT - 1);
        const int from_x = x, from_y = y;
        x = wrap(new_x, WIDTH - 1);
        y = wrap(new_y, HEIGHT - 1);
        if (!wrapped) {
            const uint8_t p = pixels[y * WIDTH + x];
            empty_box(from_x, from_y, x, y, static_cast<uint8_t>(p + (p < 255)));
        }
        if (!poll_key().empty()) return;
    }
}

}  // namespace TunedPointPainter
