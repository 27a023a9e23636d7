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
        const uint32_t s1 = (state * A + C) & MASK, s2 = (state * A2 + C2) & MASK;
        state = s2;
        x = wrap(rounded(x, int64_t{x_multiplier} * (static_cast<int32_t>(s1) - 0x800000)),
                 WIDTH - 1);
        y = wrap(rounded(y, int64_t{y_multiplier} * (static_cast<int32_t>(s2) - 0x800000)),
                 HEIGHT - 1);
        uint8_t& p = pixels[y * WIDTH + x];
        p = static_cast<uint8_t>(p + (p < 255));
        if (!poll_key().empty()) return;
    }
}

}  // namespace TunedPointPainter
