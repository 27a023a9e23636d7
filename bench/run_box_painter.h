#pragma once
// A yardstick for the box painter's drawing alone: the painter's own step arithmetic (generator,
// rounding, edge rule) with boxes drawn by a plain run-based routine of its own, on a surface of
// its own. The box is clipped to the surface once; a filled box is one memset per row, an outline
// its top and bottom rows as memsets and its two sides as columns. Since the steps cost what the
// painter's cost, the two differ only in how the boxes are drawn.
#include <cstdint>

namespace RunBoxPainter {

// Clears the surface and restarts the generator from the program's start state.
void reset();

// Paints box steps, filled or outlined, until poll_key returns a key, like RandomWalker::paint with
// a box type.
void paint(bool filled, int x_multiplier, int y_multiplier);

// A byte of the surface: for comparing pictures, and so that the compiler cannot drop the painting.
uint8_t pixel(int x, int y);

}  // namespace RunBoxPainter
