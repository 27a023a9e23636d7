#pragma once
// A deliberately plain painter used only as a yardstick for the benchmarks: the same steps as
// RandomWalker, written the obvious way (per-pixel bounds checks, a pixel-by-pixel line, boxes
// from four lines), on a surface of its own.
#include <cstdint>

namespace ReferencePainter {

// Clears the reference surface and restarts its generator from the program's start state.
void reset();

// Paints steps of the picture type until poll_key returns a key, like RandomWalker::paint.
void paint(int picture_type, int x_multiplier, int y_multiplier);

// A byte of the surface, so that the compiler cannot drop the painting.
uint8_t pixel(int x, int y);

}  // namespace ReferencePainter
