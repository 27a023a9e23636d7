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

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
               SourceSite where = SourceSite::current());
void draw_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
              SourceSite where = SourceSite::current());
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
              SourceSite where = SourceSite::current());

}  // namespace IndexedScreen
