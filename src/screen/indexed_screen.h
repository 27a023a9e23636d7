#pragma once
// The 320 x 200 surface of 8-bit colour indices with its palette of 256 entries of 6-bit
// components, the switch between it and the text screen, and the drawing primitives.
//
// morvik-render may paint a surface of another size instead (Machine::sized_surface) with the
// same rules. The drawing is written once for both, as templates on the surface: the classic
// surface's size is a compile-time constant and its pixels a fixed array, so its code is what it
// would be without the other; the sized one reads its size and pixels once a call.
#include <cstdint>

#include "base/failure.h"
#include "machine/video.h"

// One palette colour: red + 256 * green + 65536 * blue, each component 0..63.
using PackedColour = int32_t;

namespace IndexedScreen {

using Machine::SURFACE_HEIGHT;
using Machine::SURFACE_WIDTH;
constexpr int16_t OFF_SURFACE = -1;

// The two surfaces the drawing is made for. `pixel` is the one pixel at an offset from the top
// left: on the classic surface a subscript of the fixed array, so that the compiler sees that a
// store there never changes the video memory's other fields (such as the mode, which plot then
// reads only once for a whole walk).
struct ClassicSurface {
    static constexpr int32_t width() { return SURFACE_WIDTH; }
    static constexpr int32_t height() { return SURFACE_HEIGHT; }
    static uint8_t* pixels() { return Machine::video.pixels; }
    static uint8_t& pixel(int32_t offset) { return Machine::video.pixels[offset]; }
};

struct SizedSurface {
    static int32_t width() { return Machine::sized_surface.width; }
    static int32_t height() { return Machine::sized_surface.height; }
    static uint8_t* pixels() { return Machine::sized_surface.pixels; }
    static uint8_t& pixel(int32_t offset) { return Machine::sized_surface.pixels[offset]; }
};

// The classic surface, cleared, with the default palette.
void set_graphics_mode();
// A cleared surface of width x height (each SIZED_SURFACE_MIN to SIZED_SURFACE_MAX) painted in
// place of the classic one until the next set_graphics_mode, with the default palette.
void set_sized_graphics_mode(int16_t width, int16_t height);
// The surface for a picture of width x height: the classic one at 320 x 200, whose painting is
// the fastest, else the sized one.
void set_graphics_mode_of_size(int16_t width, int16_t height);
bool sized_surface_in_use();
void set_text_mode();
// -1 leaves the entry unchanged; a colour with byte 3 set or a component above 63 is refused.
void set_palette_entry(int16_t index, PackedColour colour,
                       SourceSite where = SourceSite::current());

[[noreturn]] void fail_in_text_mode(SourceSite where);

template <typename Surface = ClassicSurface>
inline bool on_surface(int16_t x, int16_t y) {
    return static_cast<uint16_t>(x) < static_cast<uint16_t>(Surface::width()) &&
           static_cast<uint16_t>(y) < static_cast<uint16_t>(Surface::height());
}

// Plotting and reading once the mode is known to be graphics (a loop that checks it before its
// passes); other callers use plot and read_pixel.
template <typename Surface = ClassicSurface>
inline void plot_in_graphics(int16_t x, int16_t y, int16_t colour) {
    if (on_surface<Surface>(x, y))
        Surface::pixel(y * Surface::width() + x) = static_cast<uint8_t>(colour);
}

template <typename Surface = ClassicSurface>
inline int16_t read_pixel_in_graphics(int16_t x, int16_t y) {
    if (!on_surface<Surface>(x, y)) return OFF_SURFACE;
    return Surface::pixel(y * Surface::width() + x);
}

template <typename Surface = ClassicSurface>
inline void plot(int16_t x, int16_t y, int16_t colour, SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    plot_in_graphics<Surface>(x, y, colour);
}

template <typename Surface = ClassicSurface>
inline int16_t read_pixel(int16_t x, int16_t y, SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    return read_pixel_in_graphics<Surface>(x, y);
}

// The drawing itself, once the mode is known to be graphics; other callers use draw_line,
// draw_box and fill_box below. Made for ClassicSurface and SizedSurface.
template <typename Surface>
void draw_line_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// TALL: made for boxes mostly more than eight rows high (the same pixels either way).
template <typename Surface, bool TALL = false>
void draw_box_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
template <typename Surface>
void fill_box_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// The mode is checked here, inline, so that the calling site is built only on the way to a
// failure: passed to the out-of-line drawing on every call, it would not fit in the registers
// left after five arguments and would go through the stack on every step of the painter.
template <typename Surface = ClassicSurface>
inline void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                      SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    draw_line_in_graphics<Surface>(x1, y1, x2, y2, static_cast<uint8_t>(colour));
}

template <typename Surface = ClassicSurface>
inline void draw_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                     SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    draw_box_in_graphics<Surface>(x1, y1, x2, y2, static_cast<uint8_t>(colour));
}

template <typename Surface = ClassicSurface>
inline void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
                     SourceSite where = SourceSite::current()) {
    if (!Machine::video.graphics) [[unlikely]]
        fail_in_text_mode(where);
    fill_box_in_graphics<Surface>(x1, y1, x2, y2, static_cast<uint8_t>(colour));
}

}  // namespace IndexedScreen
