#include "terminal_picture/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "machine/clock.h"
#include "machine/video.h"
#include "terminal_picture/sixel_image.h"

namespace TerminalPicture {

namespace {

constexpr int SOURCE_WIDTH = Machine::SURFACE_WIDTH;
constexpr int SOURCE_HEIGHT = Machine::SURFACE_HEIGHT;
// Encoding takes at most about a thirtieth of the time, so that the painting keeps 95 % of its
// speed (a frame costs it a little more than the encoding: the caches are filled again): a
// costly image (sixels of a walk's noise, or a big window) is then sent less often instead of
// slowing the painting down. (A slow terminal slows the frames by taking them slowly:
// the terminal sends the next only once it has taken the last.)
constexpr int64_t FRAME_COST_SHARE = 30;
// A sixel picture forced where the terminal does not tell its pixel size takes cells this big.
constexpr int ASSUMED_CELL_WIDTH = 10;
constexpr int ASSUMED_CELL_HEIGHT = 20;
constexpr int MOST_SIXEL_REGISTERS = SixelImage::MOST_REGISTERS;
// The upper half block: its foreground is the cell's upper half, its background the lower one.
constexpr gunichar UPPER_HALF_BLOCK = 0x2580;

// Consecutive picture rows without text, drawn as one image.
struct Band {
    int first_row = 0;  // of the picture, from 0
    int rows = 0;
    ChafaCanvas* canvas = nullptr;  // kitty and iTerm2 (sixels are made without chafa)
};

// The sixel image's colour registers: each distinct colour the surface shows takes one, so that
// every shade stays apart; only a terminal with fewer registers than that has shades merged.
struct SixelRegisters {
    int count = 0;
    uint8_t of_index[256];    // the register that shows each palette index
    uint8_t colours[256][3];  // each register's colour as the palette has it (0 to 63)
};

// What the frames are made with; rebuilt when the protocol or the layout changes.
struct Encoder {
    Protocol protocol = Protocol::CELLS_256;
    Layout layout;
    uint32_t text_rows = 0;
    ChafaTermInfo* term_info = nullptr;
    ChafaCanvas* cells = nullptr;
    std::vector<std::string> sent_rows;  // character cells: each picture row as last sent
    std::vector<Band> bands;
    std::vector<uint8_t> rgba;
    // Sixels: the band's pixels as register numbers, the surface column of each image column,
    // and the registers of the frame.
    std::vector<uint8_t> sixel_pixels;
    std::vector<const uint8_t*> sixel_rows;
    std::vector<int> sixel_sources;  // the surface row each image row shows
    // The surface as the sixel images on the screen show it.
    uint8_t sent_pixels[SOURCE_HEIGHT * SOURCE_WIDTH];
    std::vector<int> source_columns;
    SixelRegisters registers;
    int colour_registers = MOST_SIXEL_REGISTERS;  // what the terminal offers
    uint8_t colours[256][3];
};

struct Picture {
    bool open = false;
    Protocol protocol = Protocol::CELLS_256;
    Layout layout;
    int screen_rows = 0;
    uint32_t text_rows = 0;
    uint32_t screen_clears = 0;
    bool redraw = true;  // the next frame redraws everything
    // The surface as the last frame showed it.
    uint8_t pixels[SOURCE_HEIGHT * SOURCE_WIDTH];
    uint8_t palette[256][3];
    int64_t next_frame_ns = 0;
    std::string out;
};

Encoder encoder;
Picture picture;

bool begins_with(const char* text, const char* start) {
    return text != nullptr && std::strncmp(text, start, std::strlen(start)) == 0;
}

void take_palette() {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            encoder.colours[i][c] = Machine::shown_component(Machine::video.palette[i][c]);
}

void append_cursor_move(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

bool holds_text(uint32_t text_rows, int row) {
    return row >= 1 && row <= 32 && (text_rows >> (row - 1) & 1u) != 0;
}

// The surface rows [first, end) that a span of `part` out of `whole` equal parts covers; never
// empty, so that a picture larger than the surface repeats rows.
void source_span(int part, int count, int whole, int size, int& first, int& end) {
    first = part * size / whole;
    end = (part + count) * size / whole;
    if (end <= first) end = first + 1;
}

void release_canvases() {
    if (encoder.cells != nullptr) chafa_canvas_unref(encoder.cells);
    encoder.cells = nullptr;
    for (Band& band : encoder.bands)
        if (band.canvas != nullptr) chafa_canvas_unref(band.canvas);
    // The buffers go with the layout they were sized for: a terminal that shrinks (or changes
    // size again and again) keeps none of a larger one's.
    std::vector<Band>().swap(encoder.bands);
    std::vector<std::string>().swap(encoder.sent_rows);
    std::vector<uint8_t>().swap(encoder.rgba);
    std::vector<uint8_t>().swap(encoder.sixel_pixels);
    std::vector<const uint8_t*>().swap(encoder.sixel_rows);
    std::vector<int>().swap(encoder.sixel_sources);
    std::vector<int>().swap(encoder.source_columns);
    SixelImage::release();
    // A layout no frame has: the next one is made afresh.
    encoder.layout = Layout{};
}

ChafaCanvasConfig* new_config(int columns, int rows) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, columns, rows);
    return config;
}

// ---- character cells ----------------------------------------------------------------------------

// Each cell shows two of the picture's pixels, one above the other, as the upper half block in
// two colours: the averages of the surface pixels each half covers.
void make_cells_canvas() {
    const Layout& layout = encoder.layout;
    ChafaCanvasConfig* config = new_config(layout.columns, layout.rows);
    chafa_canvas_config_set_canvas_mode(config, encoder.protocol == Protocol::CELLS_TRUECOLOR
                                                    ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                    : CHAFA_CANVAS_MODE_INDEXED_240);
    // Colour runs reuse their attributes; no repeat sequences, which the Linux console lacks.
    chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
    encoder.cells = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    // A first drawing gives the canvas its cells; the frames then set them one by one.
    const guint8 black[4] = {0, 0, 0, 255};
    chafa_canvas_draw_all_pixels(encoder.cells, CHAFA_PIXEL_RGBA8_UNASSOCIATED, black, 1, 1, 4);
    for (int r = 0; r < layout.rows; ++r)
        for (int c = 0; c < layout.columns; ++c)
            chafa_canvas_set_char_at(encoder.cells, c, r, UPPER_HALF_BLOCK);
    encoder.sent_rows.assign(static_cast<size_t>(layout.rows), std::string());
}

// The average colour, packed 0xRRGGBB, of the surface pixels in a rectangle.
gint average_colour(int x0, int x1, int y0, int y1) {
    uint32_t sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = Machine::video.pixels + y * SOURCE_WIDTH;
        for (int x = x0; x < x1; ++x) {
            const uint8_t* colour = encoder.colours[row[x]];
            sum[0] += colour[0];
            sum[1] += colour[1];
            sum[2] += colour[2];
        }
    }
    const auto count = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
    const uint32_t packed = (sum[0] / count) << 16 | (sum[1] / count) << 8 | (sum[2] / count);
    return static_cast<gint>(packed);
}

void fill_cells() {
    const Layout& layout = encoder.layout;
    for (int r = 0; r < layout.rows; ++r) {
        int upper_first = 0, upper_end = 0, lower_first = 0, lower_end = 0;
        source_span(2 * r, 1, 2 * layout.rows, SOURCE_HEIGHT, upper_first, upper_end);
        source_span(2 * r + 1, 1, 2 * layout.rows, SOURCE_HEIGHT, lower_first, lower_end);
        for (int c = 0; c < layout.columns; ++c) {
            int x0 = 0, x1 = 0;
            source_span(c, 1, layout.columns, SOURCE_WIDTH, x0, x1);
            chafa_canvas_set_colors_at(encoder.cells, c, r,
                                       average_colour(x0, x1, upper_first, upper_end),
                                       average_colour(x0, x1, lower_first, lower_end));
        }
    }
}

// chafa prints the canvas row by row, each ending with its attributes reset; every row that
// changed is sent on its own at its place.
void encode_cells(uint32_t text_rows, bool full, std::string& out) {
    fill_cells();
    GString* printed = chafa_canvas_print(encoder.cells, encoder.term_info);
    std::string_view rest(printed->str, printed->len);
    const Layout& layout = encoder.layout;
    for (int r = 0; r < layout.rows; ++r) {
        const size_t line_end = rest.find('\n');
        const std::string_view line = rest.substr(0, line_end);
        rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
        std::string& sent = encoder.sent_rows[static_cast<size_t>(r)];
        if (holds_text(text_rows, layout.top + r)) {
            sent.clear();
            continue;
        }
        if (!full && sent == line) continue;
        append_cursor_move(out, layout.top + r, layout.left);
        out += line;
        sent.assign(line);
    }
    g_string_free(printed, TRUE);
}

// ---- images -------------------------------------------------------------------------------------

void make_bands(uint32_t text_rows) {
    const Layout& layout = encoder.layout;
    for (int r = 0; r < layout.rows;) {
        if (holds_text(text_rows, layout.top + r)) {
            ++r;
            continue;
        }
        Band band;
        band.first_row = r;
        while (r < layout.rows && !holds_text(text_rows, layout.top + r)) ++r;
        band.rows = r - band.first_row;
        if (encoder.protocol == Protocol::SIXEL) {
            encoder.bands.push_back(band);
            continue;
        }
        ChafaCanvasConfig* config = new_config(layout.columns, band.rows);
        chafa_canvas_config_set_cell_geometry(config, layout.cell_width, layout.cell_height);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
        chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
        chafa_canvas_config_set_pixel_mode(config, encoder.protocol == Protocol::KITTY
                                                       ? CHAFA_PIXEL_MODE_KITTY
                                                       : CHAFA_PIXEL_MODE_ITERM2);
        band.canvas = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
        encoder.bands.push_back(band);
    }
}

// The band's part of the surface, scaled to the band's pixels with nearest neighbours, so that
// every pixel of the surface stays a sharp rectangle.
void scale_band(const Band& band, int width, int height) {
    const Layout& layout = encoder.layout;
    int first = 0, end = 0;
    source_span(band.first_row, band.rows, layout.rows, SOURCE_HEIGHT, first, end);
    encoder.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    uint8_t* to = encoder.rgba.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row =
            Machine::video.pixels + (first + y * (end - first) / height) * SOURCE_WIDTH;
        for (int x = 0; x < width; ++x) {
            const uint8_t* colour = encoder.colours[row[x * SOURCE_WIDTH / width]];
            to[0] = colour[0];
            to[1] = colour[1];
            to[2] = colour[2];
            to[3] = 255;
            to += 4;
        }
    }
}

// ---- sixels -------------------------------------------------------------------------------------

bool same_colour(int a, int b) {
    return std::memcmp(Machine::video.palette[a], Machine::video.palette[b], 3) == 0;
}

// The colours the surface holds as the registers: each distinct one a register, or with more of
// them than the terminal has, runs of neighbours in the palette's order (the close shades of a
// colour map) sharing one, in the colour of the run's middle.
void merge_sixel_registers() {
    bool used[256] = {};
    for (const uint8_t index : Machine::video.pixels) used[index] = true;
    uint8_t first_index_of[256];  // of each distinct colour, the first index showing it
    uint8_t distinct_of[256];     // of each index used, its distinct colour
    int distinct = 0;
    for (int index = 0; index < 256; ++index) {
        if (!used[index]) continue;
        int d = 0;
        while (d < distinct && !same_colour(first_index_of[d], index)) ++d;
        if (d == distinct) first_index_of[distinct++] = static_cast<uint8_t>(index);
        distinct_of[index] = static_cast<uint8_t>(d);
    }
    SixelRegisters& registers = encoder.registers;
    registers.count = std::min(distinct, encoder.colour_registers);
    for (int index = 0; index < 256; ++index)
        registers.of_index[index] =
            static_cast<uint8_t>(used[index] ? distinct_of[index] * registers.count / distinct : 0);
    for (int r = 0; r < registers.count; ++r) {
        // The distinct colours d with d * count / distinct == r.
        const int first = (r * distinct + registers.count - 1) / registers.count;
        const int end = ((r + 1) * distinct + registers.count - 1) / registers.count;
        std::memcpy(registers.colours[r],
                    Machine::video.palette[first_index_of[(first + end - 1) / 2]], 3);
    }
}

// The registers of a frame. Where the terminal has a register for every palette index, each
// index is its own register, the same from frame to frame, so that an image drawn before and
// left on the screen stays right beside new ones even where images share their registers; else
// the colours the surface holds, merged as the terminal's count needs. Returns whether the
// registers changed since the frame before.
bool assign_sixel_registers() {
    SixelRegisters& registers = encoder.registers;
    const SixelRegisters before = registers;
    if (encoder.colour_registers >= MOST_SIXEL_REGISTERS) {
        registers.count = MOST_SIXEL_REGISTERS;
        for (int index = 0; index < 256; ++index)
            registers.of_index[index] = static_cast<uint8_t>(index);
        std::memcpy(registers.colours, Machine::video.palette, sizeof registers.colours);
    } else {
        merge_sixel_registers();
    }
    return registers.count != before.count ||
           std::memcmp(registers.of_index, before.of_index, sizeof registers.of_index) != 0 ||
           std::memcmp(registers.colours, before.colours,
                       3 * static_cast<size_t>(registers.count)) != 0;
}

// The band's part of the surface as rows of register numbers, scaled with nearest neighbours like
// the other images: each surface row the band shows is made once, and the image rows that show it
// all point to it.
void scale_band_to_registers(const Band& band, int width, int height) {
    const Layout& layout = encoder.layout;
    int first = 0, end = 0;
    source_span(band.first_row, band.rows, layout.rows, SOURCE_HEIGHT, first, end);
    if (encoder.source_columns.size() != static_cast<size_t>(width)) {
        encoder.source_columns.resize(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) encoder.source_columns[x] = x * SOURCE_WIDTH / width;
    }
    encoder.sixel_pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(end - first));
    encoder.sixel_rows.resize(static_cast<size_t>(height));
    encoder.sixel_sources.resize(static_cast<size_t>(height));
    const uint8_t* of_index = encoder.registers.of_index;
    const int* columns = encoder.source_columns.data();
    int previous_source = -1;
    uint8_t* made = nullptr;
    for (int y = 0; y < height; ++y) {
        const int source = first + y * (end - first) / height;
        if (source != previous_source) {
            previous_source = source;
            made = encoder.sixel_pixels.data() + static_cast<size_t>(source - first) * width;
            const uint8_t* row = Machine::video.pixels + source * SOURCE_WIDTH;
            for (int x = 0; x < width; ++x) made[x] = of_index[row[columns[x]]];
        }
        encoder.sixel_rows[static_cast<size_t>(y)] = made;
        encoder.sixel_sources[static_cast<size_t>(y)] = source;
    }
}

// Whether any surface row that image rows [top, end) show differs from what the screen shows.
bool sixel_rows_changed(int top, int end) {
    const int first = encoder.sixel_sources[static_cast<size_t>(top)];
    const int last = encoder.sixel_sources[static_cast<size_t>(end - 1)];
    return std::memcmp(Machine::video.pixels + first * SOURCE_WIDTH,
                       encoder.sent_pixels + first * SOURCE_WIDTH,
                       static_cast<size_t>(last - first + 1) * SOURCE_WIDTH) != 0;
}

// A band as sixel images of a few whole cell rows each, as many as make whole rows of six
// pixels (an image begins at a cell), and of those only the ones that show a changed part of
// the surface unless `all`: a slow painting sends little.
void encode_sixel_band(const Band& band, int width, int height, bool all, std::string& out) {
    const Layout& layout = encoder.layout;
    scale_band_to_registers(band, width, height);
    const int cell_height = layout.cell_height;
    const int chunk = 6 / std::gcd(cell_height, 6) * cell_height;
    for (int top = 0; top < height; top += chunk) {
        const int end = std::min(top + chunk, height);
        if (!all && !sixel_rows_changed(top, end)) continue;
        append_cursor_move(out, layout.top + band.first_row + top / cell_height, layout.left);
        SixelImage::encode(encoder.sixel_rows.data() + top, width, end - top,
                           encoder.registers.colours, encoder.registers.count, out);
    }
}

void encode_images(bool full, std::string& out) {
    const Layout& layout = encoder.layout;
    const bool sixels = encoder.protocol == Protocol::SIXEL;
    // A kitty image stays until deleted: the previous frame's goes before the new one comes.
    if (encoder.protocol == Protocol::KITTY) out += "\x1b_Ga=d,d=A\x1b\\";
    const bool all = sixels && (assign_sixel_registers() || full);
    for (const Band& band : encoder.bands) {
        const int width = layout.columns * layout.cell_width;
        int height = band.rows * layout.cell_height;
        // Sixels come in rows of six pixels: none may reach into the row below the band.
        if (sixels) height -= height % 6;
        if (height <= 0) continue;
        if (sixels) {
            encode_sixel_band(band, width, height, all, out);
            continue;
        }
        append_cursor_move(out, layout.top + band.first_row, layout.left);
        scale_band(band, width, height);
        chafa_canvas_draw_all_pixels(band.canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                     encoder.rgba.data(), width, height, width * 4);
        GString* printed = chafa_canvas_print(band.canvas, encoder.term_info);
        out.append(printed->str, printed->len);
        g_string_free(printed, TRUE);
    }
    if (sixels) std::memcpy(encoder.sent_pixels, Machine::video.pixels, sizeof encoder.sent_pixels);
}

// ---- sending ------------------------------------------------------------------------------------

bool surface_changed() {
    return std::memcmp(picture.pixels, Machine::video.pixels, sizeof picture.pixels) != 0 ||
           std::memcmp(picture.palette, Machine::video.palette, sizeof picture.palette) != 0;
}

void remember_surface() {
    std::memcpy(picture.pixels, Machine::video.pixels, sizeof picture.pixels);
    std::memcpy(picture.palette, Machine::video.palette, sizeof picture.palette);
}

// Around its picture a VGA monitor is black, whatever the terminal's own background: the rows
// are erased in black (terminals erase in the background colour set). Black as a colour of
// the 256 where 24-bit colour is not known to work.
const char* black_background(Protocol protocol) {
    return protocol == Protocol::CELLS_TRUECOLOR || protocol == Protocol::KITTY ||
                   protocol == Protocol::ITERM2
               ? "\x1b[0;48;2;0;0;0m"
               : "\x1b[0;48;5;16m";
}

// The rows of the screen that the picture leaves blank, and its own before it is drawn again, in
// the attributes given.
void blank_rows(int screen_rows, uint32_t text_rows, const char* attributes, std::string& out) {
    out += attributes;
    for (int row = 1; row <= screen_rows; ++row) {
        if (holds_text(text_rows, row)) continue;
        append_cursor_move(out, row, 1);
        out += "\x1b[2K";
    }
    out += "\x1b[0m";
}

}  // namespace

bool inside_multiplexer(const char* tmux, const char* sty, const char* term) {
    return (tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0') ||
           begins_with(term, "screen") || begins_with(term, "tmux");
}

bool says_truecolor(const char* colorterm) {
    return colorterm != nullptr &&
           (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

void look_up_images(char** variables, Environment& found) {
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), variables);
    found.kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
    found.iterm2 = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
    chafa_term_info_unref(info);
}

Protocol choose_protocol(Choice choice, const Environment& environment, bool sixel_listed,
                         bool pixel_size_known) {
    const Protocol cells = environment.truecolor ? Protocol::CELLS_TRUECOLOR : Protocol::CELLS_256;
    switch (choice) {
        case Choice::KITTY:
            return Protocol::KITTY;
        case Choice::ITERM2:
            return Protocol::ITERM2;
        case Choice::SIXEL:
            return Protocol::SIXEL;
        case Choice::CELLS:
            return cells;
        case Choice::FROM_TERMINAL:
            break;
    }
    if (environment.multiplexer) return cells;
    if (environment.kitty) return Protocol::KITTY;
    if (environment.iterm2) return Protocol::ITERM2;
    if (sixel_listed && pixel_size_known) return Protocol::SIXEL;
    return cells;
}

bool is_pixel_protocol(Protocol protocol) {
    return protocol == Protocol::KITTY || protocol == Protocol::ITERM2 ||
           protocol == Protocol::SIXEL;
}

Layout fit_picture(const TerminalSize& size, Protocol protocol) {
    const bool pixels = is_pixel_protocol(protocol);
    const int usable_rows = pixels && size.rows > 1 ? size.rows - 1 : size.rows;
    const bool pixel_size_known = size.width_px > 0 && size.height_px > 0;
    // The shape of a cell: its pixels where known, else twice as tall as wide.
    int cell_width = pixel_size_known ? std::max(1, size.width_px / size.columns) : 1;
    int cell_height = pixel_size_known ? std::max(1, size.height_px / size.rows) : 2;
    if (protocol == Protocol::SIXEL && !pixel_size_known) {
        cell_width = ASSUMED_CELL_WIDTH;
        cell_height = ASSUMED_CELL_HEIGHT;
    }
    Layout layout;
    // 4:3 on the screen: columns * cell_width : rows * cell_height.
    layout.rows = usable_rows;
    layout.columns = (usable_rows * cell_height * 8 + 3 * cell_width) / (6 * cell_width);
    if (layout.columns > size.columns) {
        layout.columns = size.columns;
        layout.rows =
            std::max(1, (size.columns * cell_width * 6 + 4 * cell_height) / (8 * cell_height));
    }
    layout.columns = std::max(1, layout.columns);
    layout.top = 1 + (usable_rows - layout.rows) / 2;
    layout.left = 1 + (size.columns - layout.columns) / 2;
    if (protocol == Protocol::SIXEL) {
        // Sixels are the screen's own pixels.
        layout.cell_width = cell_width;
        layout.cell_height = cell_height;
    } else if (pixels) {
        // The terminal scales the image to its cells: it is sent at the surface's resolution.
        layout.cell_width = (SOURCE_WIDTH + layout.columns - 1) / layout.columns;
        layout.cell_height = (SOURCE_HEIGHT + layout.rows - 1) / layout.rows;
    }
    return layout;
}

int64_t frame_interval_ns(Protocol protocol, int64_t encoding_ns) {
    const int64_t frames_per_second =
        protocol == Protocol::KITTY || protocol == Protocol::ITERM2 ? 10 : 30;
    return std::max(1'000'000'000 / frames_per_second, encoding_ns * FRAME_COST_SHARE);
}

void encode_frame(Protocol protocol, const Layout& layout, int screen_rows, uint32_t text_rows,
                  bool full, std::string& out) {
    if (encoder.term_info == nullptr) {
        // Every sequence chafa knows: the choice of protocol is ours, not the database's.
        encoder.term_info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        // The painting runs on this thread alone; a frame is small work for chafa.
        chafa_set_n_threads(1);
    }
    const bool pixels = is_pixel_protocol(protocol);
    // Images are cut into bands around the text rows; character cells just skip them.
    const bool remake = encoder.protocol != protocol || !(encoder.layout == layout) ||
                        (pixels && encoder.text_rows != text_rows);
    if (remake) {
        release_canvases();
        encoder.protocol = protocol;
        encoder.layout = layout;
        encoder.text_rows = text_rows;
        full = true;
    }
    if (full) blank_rows(screen_rows, text_rows, black_background(protocol), out);
    if (layout.rows <= 0 || layout.columns <= 0) return;
    take_palette();
    if (pixels) {
        if (encoder.bands.empty()) make_bands(text_rows);
        encode_images(full, out);
    } else {
        if (encoder.cells == nullptr) make_cells_canvas();
        encode_cells(text_rows, full, out);
    }
    out += "\x1b[0m";
}

void set_colour_registers(int registers) {
    encoder.colour_registers =
        registers > 0 ? std::min(registers, MOST_SIXEL_REGISTERS) : MOST_SIXEL_REGISTERS;
}

void reset_frames() {
    release_canvases();
}

void open(Choice choice, const Environment& environment, const Answers& answers,
          const TerminalSize& size) {
    if (picture.open) return;
    picture.protocol = choose_protocol(choice, environment, answers.sixel,
                                       size.width_px > 0 && size.height_px > 0);
    set_colour_registers(answers.colour_registers);
    picture.open = true;
    picture.layout = Layout{};
    picture.screen_rows = 0;
    picture.redraw = true;
    picture.next_frame_ns = 0;
}

bool is_open() {
    return picture.open;
}

Protocol protocol() {
    return picture.protocol;
}

std::string* next_frame(const TerminalSize& size, uint32_t text_rows, uint32_t screen_clears) {
    if (!picture.open) return nullptr;
    const Layout layout = fit_picture(size, picture.protocol);
    if (!(layout == picture.layout) || size.rows != picture.screen_rows ||
        text_rows != picture.text_rows || screen_clears != picture.screen_clears) {
        // A frame's bytes are kept for the layout of the terminal as it is now.
        if (!(layout == picture.layout)) std::string().swap(picture.out);
        picture.layout = layout;
        picture.screen_rows = size.rows;
        picture.text_rows = text_rows;
        picture.screen_clears = screen_clears;
        picture.redraw = true;
    }
    if (!picture.redraw && !surface_changed()) return nullptr;
    const int64_t now = Machine::now_ns();
    if (now < picture.next_frame_ns) return nullptr;
    picture.out.clear();
    encode_frame(picture.protocol, layout, size.rows, text_rows, picture.redraw, picture.out);
    const int64_t cost = Machine::now_ns() - now;
    remember_surface();
    picture.redraw = false;
    picture.next_frame_ns = now + frame_interval_ns(picture.protocol, cost);
    return &picture.out;
}

const std::string& close(int screen_rows, uint32_t text_rows) {
    picture.out.clear();
    if (!picture.open) return picture.out;
    picture.open = false;
    if (picture.protocol == Protocol::KITTY) picture.out += "\x1b_Ga=d,d=A\x1b\\";
    blank_rows(screen_rows, text_rows, "\x1b[0m", picture.out);
    reset_frames();
    return picture.out;
}

}  // namespace TerminalPicture
