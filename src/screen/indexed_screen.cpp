#include "screen/indexed_screen.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace IndexedScreen {
Surface surface{};
void set_graphics_mode() { NOT_BUILT_YET(); }
void set_text_mode() { NOT_BUILT_YET(); }
void set_palette_entry(int16_t, PackedColour) { NOT_BUILT_YET(); }
void fail_in_text_mode(std::source_location) { NOT_BUILT_YET(); }
void draw_line(int16_t, int16_t, int16_t, int16_t, int16_t, std::source_location) { NOT_BUILT_YET(); }
void draw_box(int16_t, int16_t, int16_t, int16_t, int16_t, std::source_location) { NOT_BUILT_YET(); }
void fill_box(int16_t, int16_t, int16_t, int16_t, int16_t, std::source_location) { NOT_BUILT_YET(); }
}
