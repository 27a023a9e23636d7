#pragma once
// The random-walk painter: a point wanders from the centre and paints one colour index higher
// than what it finds, as a point, a line or a box, until a key is pressed.
#include <cstdint>

#include "driver/plot_settings.h"

namespace RandomWalker {

void paint_unscaled_point();
void paint_scaled_point(int16_t x_multiplier, int16_t y_multiplier);
void paint_line(int16_t x_multiplier, int16_t y_multiplier);
void paint_box(int16_t x_multiplier, int16_t y_multiplier, int16_t fill);

// Runs the variant that the picture type selects, with the arguments that it takes.
void paint(const PlotSettings& settings);

}  // namespace RandomWalker
