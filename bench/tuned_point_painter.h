#pragma once
// Yardsticks for the scaled point type and the empty boxes: the same steps written independently
// of the painter, as tightly as plain C++ allows. Its own generator (two draws a pair, each from
// one multiplication), its own integer rounding, the edge rule as selects instead of branches, the
// pixel read and written in place; a box as its top and bottom rows and the two sides of the rows
// between. Only the keyboard check is shared.
#include <cstdint>

namespace TunedPointPainter {

// Clears the surface and restarts the generator from the program's start state.
void reset();

// Paints scaled point steps until poll_key returns a key, like RandomWalker::paint with type 1.
void paint(int x_multiplier, int y_multiplier);

// Paints empty box steps until poll_key returns a key, like RandomWalker::paint_box(x, y, 0).
void paint_empty_boxes(int x_multiplier, int y_multiplier);

// A byte of the surface: for comparing pictures, and so that the compiler cannot drop the painting.
uint8_t pixel(int x, int y);

}  // namespace TunedPointPainter
