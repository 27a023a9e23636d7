#include "screen/indexed_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "machine/host.h"
#include "machine/text_cells.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace IndexedScreen {

namespace {

// The colours the surface starts with: a plain gray ramp. The colour map replaces every entry
// before anything is drawn, so this only shows if a picture is looked at before that.
void load_default_palette() {
    for (int k = 0; k < 256; ++k) {
        const auto level = static_cast<uint8_t>(k >> 2);
        Machine::video.palette[k][0] = level;
        Machine::video.palette[k][1] = level;
        Machine::video.palette[k][2] = level;
    }
    ++Machine::video.palette_changes;
}

template <typename Surface>
uint8_t* pixel_at(int32_t x, int32_t y) {
    return Surface::pixels() + y * Surface::width() + x;
}

// The last column and row of the surface.
template <typename Surface>
int32_t last_x() {
    return Surface::width() - 1;
}

template <typename Surface>
int32_t last_y() {
    return Surface::height() - 1;
}

void store_word(uint8_t* at, uint64_t word) {
    std::memcpy(at, &word, sizeof word);
}

// Calls for_runs(write_run) with the way to write a run of `width` >= 1 bytes of colour. The
// painter's runs are mostly short, where a call of memset costs more than the writing: up to 63
// bytes go as two or three overlapping stores or a few 8-byte ones. The runs of a box all have the
// same width, so its size class is chosen once for all its rows. FEW_RUNS writes the runs of 9
// to 63 bytes alike, for a box of two runs (see outline_on_surface).
template <bool FEW_RUNS = false, typename ForRuns>
void fill_runs(int32_t width, uint8_t colour, ForRuns for_runs) {
    const uint64_t word = 0x0101010101010101ull * colour;
    if (width <= 3) {
        for_runs([=](uint8_t* run) {
            run[0] = colour;
            run[width / 2] = colour;
            run[width - 1] = colour;
        });
    } else if (width <= 8) {
        const auto half = static_cast<uint32_t>(word);
        for_runs([=](uint8_t* run) {
            std::memcpy(run, &half, sizeof half);
            std::memcpy(run + width - 4, &half, sizeof half);
        });
    } else if (!FEW_RUNS && width <= 16) {
        for_runs([=](uint8_t* run) {
            store_word(run, word);
            store_word(run + width - 8, word);
        });
#if defined(__wasm_simd128__)
    } else if (!FEW_RUNS) {
        // In WebAssembly a memset is a call out of the module, and the runs of a wide box's
        // rows go faster as 16-byte stores, the last one overlapping.
        const v128_t wide = wasm_i8x16_splat(static_cast<int8_t>(colour));
        for_runs([=](uint8_t* run) {
            for (int32_t i = 0; i + 16 < width; i += 16) wasm_v128_store(run + i, wide);
            wasm_v128_store(run + width - 16, wide);
        });
#endif
    } else if (width < 64) {
        for_runs([=](uint8_t* run) {
            for (int32_t i = 0; i + 8 < width; i += 8) store_word(run + i, word);
            store_word(run + width - 8, word);
        });
    } else {
        for_runs([=](uint8_t* run) { std::memset(run, colour, static_cast<size_t>(width)); });
    }
}

void fill_run(uint8_t* run, int32_t width, uint8_t colour) {
    fill_runs(width, colour, [=](auto write_run) { write_run(run); });
}

// Indices along a line's major axis are counted from its end A; the minor offset at index i is
// floor((4*i*minor + 3*major) / (4*major)), so it moves on a quarter of a pixel early.

// The first index along the major axis whose minor offset is at least `offset`; major + 1 when
// no index reaches it.
int64_t first_index_reaching(int64_t offset, int64_t minor, int64_t major) {
    if (offset <= 0) return 0;
    if (offset > minor) return major + 1;
    const int64_t numerator = major * (4 * offset - 3);
    const int64_t denominator = 4 * minor;
    return (numerator + denominator - 1) / denominator;  // numerator > 0: plain ceiling
}

// The indices 0..major whose minor offset lies in lo..hi, intersected with first..last.
struct IndexRange {
    int64_t first, last;
};

IndexRange clip_by_minor(IndexRange range, int64_t lo, int64_t hi, int64_t minor, int64_t major) {
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, minor);
    if (lo > hi) return {1, 0};
    range.first = std::max(range.first, first_index_reaching(lo, minor, major));
    range.last = std::min(range.last, first_index_reaching(hi + 1, minor, major) - 1);
    return range;
}

// The offsets k (along an axis where a coordinate is `start` + sign * k) that lie on 0..last.
void offsets_on_surface(int32_t start, int32_t sign, int32_t last, int64_t& lo, int64_t& hi) {
    if (sign > 0) {
        lo = -start;
        hi = last - start;
    } else {
        lo = start - last;
        hi = start;
    }
}

// A line with dy < dx from A = (xa, ya): one horizontal run per row.
template <typename Surface>
void draw_shallow_line(int32_t xa, int32_t ya, int32_t dx, int32_t dy, int32_t sign,
                       uint8_t colour) {
    int64_t row_lo = 0, row_hi = 0;
    offsets_on_surface(ya, sign, last_y<Surface>(), row_lo, row_hi);
    IndexRange range{std::max<int64_t>(0, -xa), std::min<int64_t>(dx, last_x<Surface>() - xa)};
    range = clip_by_minor(range, row_lo, row_hi, dy, dx);
    if (range.first > range.last) return;

    // Row t starts at index ceil(dx*(4t-3) / (4dy)); walk those starts exactly with a quotient
    // and a remainder instead of dividing once per row.
    const int64_t four_dx = 4 * int64_t{dx}, four_dy = 4 * int64_t{dy};
    int64_t t = (4 * range.first * dy + 3 * int64_t{dx}) / four_dx;
    int64_t next_start = 0, remainder = 0;  // remainder = next_start * 4dy - dx*(4(t+1)-3)
    int64_t whole_step = 0, part_step = 0;
    if (dy > 0) {
        const int64_t numerator = int64_t{dx} * (4 * (t + 1) - 3);
        next_start = (numerator + four_dy - 1) / four_dy;
        remainder = next_start * four_dy - numerator;
        whole_step = four_dx / four_dy;
        part_step = four_dx % four_dy;
    }
    int64_t i = range.first;
    while (i <= range.last) {
        const int64_t run_end =
            (dy == 0 || t >= dy) ? range.last : std::min(range.last, next_start - 1);
        fill_run(
            pixel_at<Surface>(static_cast<int32_t>(xa + i), static_cast<int32_t>(ya + sign * t)),
            static_cast<int32_t>(run_end - i + 1), colour);
        i = run_end + 1;
        ++t;
        next_start += whole_step;
        remainder -= part_step;
        if (remainder < 0) {
            ++next_start;
            remainder += four_dy;
        }
    }
}

// A line with dy >= dx > 0 or dy > dx = 0 from A = (xa, ya): one pixel per row.
template <typename Surface>
void draw_steep_line(int32_t xa, int32_t ya, int32_t dx, int32_t dy, int32_t sign, uint8_t colour) {
    int64_t row_lo = 0, row_hi = 0;
    offsets_on_surface(ya, sign, last_y<Surface>(), row_lo, row_hi);
    IndexRange range{std::max<int64_t>(0, row_lo), std::min<int64_t>(dy, row_hi)};
    range = clip_by_minor(range, -xa, last_x<Surface>() - xa, dx, dy);
    if (range.first > range.last) return;

    const int64_t four_dx = 4 * int64_t{dx}, four_dy = 4 * int64_t{dy};
    const int64_t numerator = 4 * range.first * dx + 3 * int64_t{dy};
    int64_t column = numerator / four_dy;
    int64_t remainder = numerator % four_dy;
    uint8_t* pixel = pixel_at<Surface>(static_cast<int32_t>(xa + column),
                                       static_cast<int32_t>(ya + sign * range.first));
    const std::ptrdiff_t row_step = sign * Surface::width();
    for (int64_t j = range.first;; ++j) {
        *pixel = colour;
        if (j == range.last) break;
        pixel += row_step;
        remainder += four_dx;
        if (remainder >= four_dy) {  // dx <= dy: at most one column per row
            remainder -= four_dy;
            ++pixel;
        }
    }
}

// Both ends on the surface, so every pixel between is too: the incremental form of the rule, one
// pixel a step along the major axis from A, nothing to clip. The painter's lines are short, and
// this costs no division.
template <typename Surface>
void draw_whole_line(int32_t xa, int32_t ya, int32_t dx, int32_t dy, int32_t sign, uint8_t colour) {
    const bool steep = dy >= dx;
    const int32_t major = steep ? dy : dx, minor = steep ? dx : dy;
    const std::ptrdiff_t row_step = sign * Surface::width();
    const std::ptrdiff_t straight = steep ? row_step : 1;
    const std::ptrdiff_t diagonal = row_step + 1;
    int32_t error = 4 * minor - major;
    uint8_t* pixel = pixel_at<Surface>(xa, ya);
    for (int32_t i = 0;; ++i) {
        *pixel = colour;
        if (i == major) break;
        // All ones when the error is negative: a step along the major axis only. Selected with a
        // mask, since the pattern of steps is different for every line and a branch mispredicts.
        const int32_t major_only = error >> 31;
        pixel += diagonal + (major_only & (straight - diagonal));
        error += 4 * (minor - major) + (major_only & (4 * major));
    }
}

// Ends or corners at most one pixel apart in each direction, both on the surface. Then a line is
// just its two ends and a box, outlined or filled, its four corners. Every line and box of
// the painter with multipliers 1 is of this kind, and this way costs no branch on its shape.
template <typename Surface>
bool is_small_step(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return on_surface<Surface>(static_cast<int16_t>(x1), static_cast<int16_t>(y1)) &&
           on_surface<Surface>(static_cast<int16_t>(x2), static_cast<int16_t>(y2)) &&
           static_cast<uint32_t>(x2 - x1 + 1) <= 2u && static_cast<uint32_t>(y2 - y1 + 1) <= 2u;
}

template <typename Surface>
void draw_small_box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
    *pixel_at<Surface>(x1, y1) = colour;
    *pixel_at<Surface>(x2, y1) = colour;
    *pixel_at<Surface>(x1, y2) = colour;
    *pixel_at<Surface>(x2, y2) = colour;
}

template <typename Surface>
void draw_clipped_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
    if (is_small_step<Surface>(x1, y1, x2, y2)) {
        *pixel_at<Surface>(x1, y1) = colour;
        *pixel_at<Surface>(x2, y2) = colour;
        return;
    }
    // The line is drawn from the end with the smaller x, from the first end when both share x;
    // a vertical line is the same set of pixels either way.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int32_t dx = x2 - x1;
    const int32_t dy = std::abs(y2 - y1);
    const int32_t sign = y2 >= y1 ? 1 : -1;
    if (on_surface<Surface>(static_cast<int16_t>(x1), static_cast<int16_t>(y1)) &&
        on_surface<Surface>(static_cast<int16_t>(x2), static_cast<int16_t>(y2))) {
        draw_whole_line<Surface>(x1, y1, dx, dy, sign, colour);
        return;
    }
    if (dx == 0 && dy == 0) return;  // a single point, and it is off the surface
    if (dy < dx)
        draw_shallow_line<Surface>(x1, y1, dx, dy, sign, colour);
    else
        draw_steep_line<Surface>(x1, y1, dx, dy, sign, colour);
}

// A box by its ordered corners: x_lo <= x_hi and y_lo <= y_hi.
struct Box {
    int32_t x_lo, y_lo, x_hi, y_hi;
};

// Which corner comes first is a coin toss for the painter's boxes, so the corners are ordered
// with arithmetic: a compiler's branch on it would mispredict every other box.
Box ordered_box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t dx = x2 - x1, dy = y2 - y1;
    const int32_t dx_below = dx & (dx >> 31), dy_below = dy & (dy >> 31);  // min(d, 0)
    return {x1 + dx_below, y1 + dy_below, x2 - dx_below, y2 - dy_below};
}

// The one bounds decision for a box. Every box of the painter lies on the surface, and then
// nothing inside it needs a check; others are clipped first.
template <typename Surface>
bool box_on_surface(const Box& box) {
    return (box.x_lo | box.y_lo) >= 0 && box.x_hi <= last_x<Surface>() &&
           box.y_hi <= last_y<Surface>();
}

// Calls write(row) for the `height` rows from `first` down. Up to eight rows are written as eight,
// the last one repeated, so that a small box costs no branch on its height.
template <typename Surface, typename Write>
void for_each_row(uint8_t* first, int32_t height, Write write) {
    const int32_t width = Surface::width();
    const std::ptrdiff_t last = (height - 1) * width;
    for (std::ptrdiff_t k = 0; k < 8; ++k) write(first + std::min(k * width, last));
    for (std::ptrdiff_t k = 8; k < height; ++k) write(first + k * width);
}

// Writes a filled box of `width` x `height` pixels whose top left pixel is `first`.
template <typename Surface>
void fill_rows(uint8_t* first, int32_t width, int32_t height, uint8_t colour) {
    fill_runs(width, colour,
              [=](auto write_run) { for_each_row<Surface>(first, height, write_run); });
}

// Writes `height` pixels of one column from `first` down.
template <typename Surface>
void fill_column(uint8_t* first, int32_t height, uint8_t colour) {
    const int32_t width = Surface::width();
    for (int32_t k = 0; k < height; ++k) first[k * width] = colour;
}

// A box on the surface as its outline: the top and bottom rows as two runs, then the sides. A
// box one row high writes its row twice, which costs less than telling those boxes apart. The
// sides are written on every row, corners included, and on eight rows at least, the last
// repeated, which costs no branch on the height of small boxes; TALL boxes, mostly higher than
// that, write them by a loop over the rows between the top and the bottom alone, and their two
// runs of 9 to 63 pixels alike (FEW_RUNS): each size class would cost a mispredicted choice more
// often than its stores save.
template <typename Surface, bool TALL>
void outline_on_surface(const Box& box, uint8_t colour) {
    const int32_t width = box.x_hi - box.x_lo + 1;
    uint8_t* const top = pixel_at<Surface>(box.x_lo, box.y_lo);
    uint8_t* const bottom = pixel_at<Surface>(box.x_lo, box.y_hi);
    fill_runs<TALL>(width, colour, [=](auto write_run) {
        write_run(top);
        write_run(bottom);
    });
    const auto write_sides = [=](uint8_t* row) {
        row[0] = colour;
        row[width - 1] = colour;
    };
    if constexpr (!TALL) {
        for_each_row<Surface>(top, box.y_hi - box.y_lo + 1, write_sides);
        return;
    }
    if (box.y_hi - box.y_lo < 2) return;  // no row between
    // From both ends at once: half the passes.
    uint8_t* upper = top + Surface::width();
    uint8_t* lower = bottom - Surface::width();
    for (; upper < lower; upper += Surface::width(), lower -= Surface::width()) {
        write_sides(upper);
        write_sides(lower);
    }
    write_sides(upper);
}

// The part of a box on the surface; empty when x_lo > x_hi or y_lo > y_hi.
template <typename Surface>
Box clipped_box(const Box& box) {
    return {std::max(box.x_lo, 0), std::max(box.y_lo, 0), std::min(box.x_hi, last_x<Surface>()),
            std::min(box.y_hi, last_y<Surface>())};
}

template <typename Surface>
void fill_clipped_box(const Box& box, uint8_t colour) {
    const Box part = clipped_box<Surface>(box);
    if (part.x_lo > part.x_hi || part.y_lo > part.y_hi) return;
    fill_rows<Surface>(pixel_at<Surface>(part.x_lo, part.y_lo), part.x_hi - part.x_lo + 1,
                       part.y_hi - part.y_lo + 1, colour);
}

// A box that reaches off the surface: each edge is drawn, clipped, only where its row or column
// is on the surface.
template <typename Surface>
void outline_clipped_box(const Box& box, uint8_t colour) {
    const Box part = clipped_box<Surface>(box);
    if (part.x_lo > part.x_hi || part.y_lo > part.y_hi) return;
    const int32_t width = part.x_hi - part.x_lo + 1;
    const int32_t height = part.y_hi - part.y_lo + 1;
    if (part.y_lo == box.y_lo) fill_run(pixel_at<Surface>(part.x_lo, part.y_lo), width, colour);
    if (part.y_hi == box.y_hi) fill_run(pixel_at<Surface>(part.x_lo, part.y_hi), width, colour);
    if (part.x_lo == box.x_lo)
        fill_column<Surface>(pixel_at<Surface>(part.x_lo, part.y_lo), height, colour);
    if (part.x_hi == box.x_hi)
        fill_column<Surface>(pixel_at<Surface>(part.x_hi, part.y_lo), height, colour);
}

template <typename Surface, bool TALL>
void outline_box(const Box& box, uint8_t colour) {
    if (box_on_surface<Surface>(box)) [[likely]]
        outline_on_surface<Surface, TALL>(box, colour);
    else
        outline_clipped_box<Surface>(box, colour);
}

template <typename Surface>
void fill_whole_box(const Box& box, uint8_t colour) {
    if (box_on_surface<Surface>(box)) [[likely]]
        fill_rows<Surface>(pixel_at<Surface>(box.x_lo, box.y_lo), box.x_hi - box.x_lo + 1,
                           box.y_hi - box.y_lo + 1, colour);
    else
        fill_clipped_box<Surface>(box, colour);
}

}  // namespace

void set_graphics_mode() {
    std::memset(Machine::video.pixels, 0, sizeof Machine::video.pixels);
    Machine::sized_surface.in_use = false;
    load_default_palette();
    Machine::video.graphics = true;
    Machine::start_text_over_picture();
    Host::video_mode_changed();
}

void set_sized_graphics_mode(int16_t width, int16_t height) {
    Machine::SizedSurface& surface = Machine::sized_surface;
    // The caller has checked the size; anything else is a mode this display does not have.
    if (width < Machine::SIZED_SURFACE_MIN || width > Machine::SIZED_SURFACE_MAX ||
        height < Machine::SIZED_SURFACE_MIN || height > Machine::SIZED_SURFACE_MAX)
        raise_failure(ILLEGAL_FUNCTION_CALL);
    surface.storage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    surface.pixels = surface.storage.data();
    surface.width = width;
    surface.height = height;
    surface.in_use = true;
    load_default_palette();
    Machine::video.graphics = true;
    Machine::start_text_over_picture();
    Host::video_mode_changed();
}

void set_graphics_mode_of_size(int16_t width, int16_t height) {
    if (width == SURFACE_WIDTH && height == SURFACE_HEIGHT)
        set_graphics_mode();
    else
        set_sized_graphics_mode(width, height);
}

bool sized_surface_in_use() {
    return Machine::sized_surface.in_use;
}

void set_text_mode() {
    Machine::video.graphics = false;
    Machine::stop_text_over_picture();
    // The text screen comes back blank with the cursor at home, as a mode switch leaves it.
    Machine::blank_text();
    Host::video_mode_changed();
}

void set_palette_entry(int16_t index, PackedColour colour, SourceSite where) {
    if (colour == -1) return;
    // Byte 3 must be 0 and bits 6 and 7 of each component clear.
    if ((static_cast<uint32_t>(colour) & 0xFFC0C0C0u) != 0)
        raise_failure(ILLEGAL_FUNCTION_CALL, where);
    uint8_t* entry = Machine::video.palette[static_cast<uint8_t>(index)];
    entry[0] = static_cast<uint8_t>(colour & 0xFF);
    entry[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    entry[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    ++Machine::video.palette_changes;
}

void fail_in_text_mode(SourceSite where) {
    raise_failure(ILLEGAL_FUNCTION_CALL, where);
}

template <typename Surface>
void draw_line_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    draw_clipped_line<Surface>(x1, y1, x2, y2, colour);
}

template <typename Surface, bool TALL>
void draw_box_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t c) {
    if (is_small_step<Surface>(x1, y1, x2, y2)) {
        draw_small_box<Surface>(x1, y1, x2, y2, c);
        return;
    }
    outline_box<Surface, TALL>(ordered_box(x1, y1, x2, y2), c);
}

template <typename Surface>
void fill_box_in_graphics(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t c) {
    if (is_small_step<Surface>(x1, y1, x2, y2)) {
        draw_small_box<Surface>(x1, y1, x2, y2, c);
        return;
    }
    fill_whole_box<Surface>(ordered_box(x1, y1, x2, y2), c);
}

template void draw_line_in_graphics<ClassicSurface>(int16_t, int16_t, int16_t, int16_t, uint8_t);
template void draw_box_in_graphics<ClassicSurface, false>(int16_t, int16_t, int16_t, int16_t,
                                                          uint8_t);
template void draw_box_in_graphics<ClassicSurface, true>(int16_t, int16_t, int16_t, int16_t,
                                                         uint8_t);
template void fill_box_in_graphics<ClassicSurface>(int16_t, int16_t, int16_t, int16_t, uint8_t);
template void draw_line_in_graphics<SizedSurface>(int16_t, int16_t, int16_t, int16_t, uint8_t);
template void draw_box_in_graphics<SizedSurface, false>(int16_t, int16_t, int16_t, int16_t,
                                                        uint8_t);
template void draw_box_in_graphics<SizedSurface, true>(int16_t, int16_t, int16_t, int16_t, uint8_t);
template void fill_box_in_graphics<SizedSurface>(int16_t, int16_t, int16_t, int16_t, uint8_t);

}  // namespace IndexedScreen
