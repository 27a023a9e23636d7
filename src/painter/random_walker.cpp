#include "painter/random_walker.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace RandomWalker {
void paint_unscaled_point() { NOT_BUILT_YET(); }
void paint_scaled_point(int16_t, int16_t) { NOT_BUILT_YET(); }
void paint_line(int16_t, int16_t) { NOT_BUILT_YET(); }
void paint_box(int16_t, int16_t, int16_t) { NOT_BUILT_YET(); }
void paint(const PlotSettings&) { NOT_BUILT_YET(); }
}
