/*
 * Draws a random walk's boxes as runs of bytes on a private surface, while the generator, rounding
 * and edge rule come from UnitRandom and RandomWalker. Each step remembers the old position,
 * moves, takes the colour from the pixel at the new one and draws the box between the two.
 * UnitRandom's state is global, so a painter run in between advances it, and reset is needed
 * before each comparable run.
 */
#include "run_box_painter.h"

#include <algorithm>
#include <cstring>

#include "base/source_site.h"
#include "console/poll_key.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"

namespace RunBoxPainter {

namespace {

constexpr int WIDTH = 320, HEIGHT = 200;

uint8_t pixels[WIDTH * HEIGHT];

uint8_t* at(int x, int y) {
    return pixels + y * WIDTH + x;
}

// The box's columns and rows clipped to the surface; empty when no pixel of it is on the surface.
struct Clipped {
    // Bounds are inclusive, so a single pixel has equal lo and hi.
    int x_lo, x_hi, y_lo, y_hi;
    bool empty() const { return x_lo > x_hi || y_lo > y_hi; }
};

Clipped clip(int x1, int y1, int x2, int y2) {
    // Columns -3 to 4 become 0 to 4; columns 325 to 330 become 325 to 319, which counts as empty.
    return {std::max(std::min(x1, x2), 0), std::min(std::max(x1, x2), WIDTH - 1),
            std::max(std::min(y1, y2), 0), std::min(std::max(y1, y2), HEIGHT - 1)};
}

void filled_box(int x1, int y1, int x2, int y2, uint8_t colour) {
    const Clipped c = clip(x1, y1, x2, y2);
    if (c.empty()) return;
    // The empty check must come first, as a negative width would turn into a huge size_t.
    const auto width = static_cast<size_t>(c.x_hi - c.x_lo + 1);
    for (int y = c.y_lo; y <= c.y_hi; ++y) std::memset(at(c.x_lo, y), colour, width);
}

void column(int x, int y_lo, int y_hi, uint8_t colour) {
    for (int y = y_lo; y <= y_hi; ++y) *at(x, y) = colour;
}

// An edge is drawn only where it was not cut off by the clipping.
void box(int x1, int y1, int x2, int y2, uint8_t colour) {
    const Clipped c = clip(x1, y1, x2, y2);
    if (c.empty()) return;
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const auto width = static_cast<size_t>(c.x_hi - c.x_lo + 1);
    // With a left edge at -3, x_lo is 0, so the two differ and no false side appears at column 0.
    if (top == c.y_lo) std::memset(at(c.x_lo, top), colour, width);
    if (bottom == c.y_hi) std::memset(at(c.x_lo, bottom), colour, width);
    if (left == c.x_lo) column(left, c.y_lo, c.y_hi, colour);
    if (right == c.x_hi) column(right, c.y_lo, c.y_hi, colour);
}

}  // namespace

void reset() {
    std::memset(pixels, 0, sizeof pixels);
    UnitRandom::state = UnitRandom::START_STATE;
}

uint8_t pixel(int x, int y) {
    return *at(x, y);
}

void paint(bool filled, int x_multiplier, int y_multiplier) {
    int32_t x = 160, y = 100;
    for (;;) {
        const int prev_x = x, prev_y = y;
        const UnitRandom::StatePair draws = UnitRandom::next_state_pair();
        bool wrapped = false;
        x = RandomWalker::onto_surface(
            RandomWalker::rounded_sum(x, x_multiplier, RandomWalker::step_units(draws.first)),
            WIDTH - 1, wrapped, SourceSite::current());
        y = RandomWalker::onto_surface(
            RandomWalker::rounded_sum(y, y_multiplier, RandomWalker::step_units(draws.second)),
            HEIGHT - 1, wrapped, SourceSite::current());
        if (!wrapped) {
            // The sum is an int, so 255 + 1 is 256 and is held at 255 instead of wrapping to 0.
            const auto colour = static_cast<uint8_t>(std::min(*at(x, y) + 1, 255));
            if (filled)
                filled_box(prev_x, prev_y, x, y, colour);
            else
                box(prev_x, prev_y, x, y, colour);
        }
        if (!poll_key().empty()) return;
    }
}

}  // namespace RunBoxPainter
