#pragma once
// The 320 x 200 surface of 8-bit colour indices with its palette of 256 entries of 6-bit
// components, the switch between it and the text screen, and the drawing primitives.
#include <cstdint>

#include "base/failure.h"
#include "machine/video.h"

// One palette colour: red + 256 * green + 65536 * blue, each component 0..63.
using PackedColour = int32_t;

namespace IndexedScreen {

using Machine::SURFACE_HEIGHT;
using Machine::SURFACE_WIDTH;
constexpr int16_t OFF_SURFACE = -1;

void set_graphics_mode();
void set_text_mode();
// -1 leaves the entry unchanged; a colour with byte 3 set or a component above 63 is refused.
void set_palette_entry(int16_t index, PackedColour colour,
                       SourceSite where = SourceSite::current());

[[noreturn]] void fail_in_text_mode(SourceSite where);

inline bool on_surface(int16_t x, int16_t y) {
    return static_cast<uint16_t>(x) < static_cast<uint16_t>(SURFACE_WIDTH) &&
           static_cast<uint16_t>(y) < static_cast<uint16_t>(SURFACE_HEIGHT);
}

inline void plot(int16_t x, int16_t y, int16_t colour, SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    if (on_surface(x, y))
        Machine::video.pixels[y * SURFACE_WIDTH + x] = static_cast<uint8_t>(colour);
}

inline int16_t read_pixel(int16_t x, int16_t y, SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    if (!on_surface(x, y)) return OFF_SURFACE;
    return Machine::video.pixels[y * SURFACE_WIDTH + x];
}

// The drawing itself, once the mode is known to be graphics; callers use draw_line, draw_box and
// fill_box below.
void draw_line_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void draw_box_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void fill_box_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// The mode is checked here, inline, so that the calling site is built only on the way to a
// failure: passed to the out-of-line drawing on every call, it would not fit in the registers
// left after five arguments and would go through the stack on every step of the painter.
inline void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                      SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    draw_line_in_graphics(x1, y1, x2, y2, static_cast<uint8_t>(colour));
}

inline void draw_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                     SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    draw_box_in_graphics(x1, y1, x2, y2, static_cast<uint8_t>(colour));
}

inline void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                     SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    fill_box_in_graphics(x1, y1, x2, y2, static_cast<uint8_t>(colour));
}

}  // namespace IndexedScreen
