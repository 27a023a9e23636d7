#pragma once
// The 320 x 200 surface of 8-bit colour indices with its palette of 256 entries of 6-bit
// components, the switch between it and the text screen, and the drawing primitives.
#include <cstdint>

#include "driver/failure_report.h"

// One palette colour: red + 256 * green + 65536 * blue, each component 0..63.
using PackedColour = int32_t;

namespace IndexedScreen {

constexpr int16_t SURFACE_WIDTH = 320;
constexpr int16_t SURFACE_HEIGHT = 200;
constexpr int16_t OFF_SURFACE = -1;

struct Surface {
    uint8_t pixels[SURFACE_HEIGHT * SURFACE_WIDTH];  // row by row from the top
    uint8_t palette[256][3];                         // red, green, blue, 0..63
    bool graphics;                                   // false: the text screen is shown
    uint32_t palette_changes;                        // bumped by every palette change
};

// The run-wide surface; the host reads it to present the picture.
extern Surface surface;

void set_graphics_mode();
void set_text_mode();
// -1 leaves the entry unchanged; a colour with byte 3 set or a component above 63 is refused.
void set_palette_entry(int16_t index, PackedColour colour,
                       std::source_location where = std::source_location::current());

[[noreturn]] void fail_in_text_mode(std::source_location where);

inline bool on_surface(int16_t x, int16_t y) {
    return static_cast<uint16_t>(x) < static_cast<uint16_t>(SURFACE_WIDTH) &&
           static_cast<uint16_t>(y) < static_cast<uint16_t>(SURFACE_HEIGHT);
}

inline void plot(int16_t x, int16_t y, int16_t colour,
                 std::source_location where = std::source_location::current()) {
    if (!surface.graphics) [[unlikely]]
        fail_in_text_mode(where);
    if (on_surface(x, y)) surface.pixels[y * SURFACE_WIDTH + x] = static_cast<uint8_t>(colour);
}

inline int16_t read_pixel(int16_t x, int16_t y,
                          std::source_location where = std::source_location::current()) {
    if (!surface.graphics) [[unlikely]]
        fail_in_text_mode(where);
    if (!on_surface(x, y)) return OFF_SURFACE;
    return surface.pixels[y * SURFACE_WIDTH + x];
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
               std::source_location where = std::source_location::current());
void draw_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
              std::source_location where = std::source_location::current());
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
              std::source_location where = std::source_location::current());

}  // namespace IndexedScreen
