#include "targa/targa_writer.h"

#include <vector>

#include "colourmap/colour_map_choice.h"
#include "console/text_console.h"
#include "machine/files.h"
#include "machine/host.h"
#include "machine/video.h"
#include "screen/indexed_screen.h"

namespace TargaWriter {

std::string file_name_of(const std::string& save_name) {
    size_t first = save_name.find_first_not_of(' ');
    if (first == std::string::npos) return ".TGA";
    size_t last = save_name.find_last_not_of(' ');
    return save_name.substr(first, last - first + 1) + ".TGA";
}

namespace {

constexpr int16_t MARK_COLOUR = 255;  // full white in both colour maps

// The 18 header bytes of every file.
void write_header(int32_t width, int32_t height) {
    uint8_t header[HEADER_BYTES] = {};
    header[2] = 2;  // uncompressed true-colour image
    header[12] = static_cast<uint8_t>(width & 0xFF);
    header[13] = static_cast<uint8_t>(width >> 8);
    header[14] = static_cast<uint8_t>(height & 0xFF);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = 24;  // bits a pixel
    // The descriptor stays 0: the first row stored is the bottom one, rows run left to right.
    Files::write_bytes(header, HEADER_BYTES);
}

// Reads one screen row and leaves the progress mark on it; the indices keep the colour that
// column 0 had before the mark.
void read_row_and_mark(int16_t y, uint8_t indices[IndexedScreen::SURFACE_WIDTH]) {
    for (int16_t x = 0; x < IndexedScreen::SURFACE_WIDTH; ++x) {
        indices[x] = static_cast<uint8_t>(IndexedScreen::read_pixel(x, y));
        if (x == 0) IndexedScreen::plot(0, y, MARK_COLOUR);
    }
}

// One row of indices as blue, green, red bytes, through `row` (3 bytes an index).
void write_row(const uint8_t* indices, int32_t width, const uint8_t colours[256][3], uint8_t* row) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* colour = colours[indices[x]];
        row[3 * x] = colour[2];
        row[3 * x + 1] = colour[1];
        row[3 * x + 2] = colour[0];
    }
    Files::write_bytes(row, 3 * static_cast<size_t>(width));
}

// morvik's save: the header, then one row a write from the bottom up, into the file just begun,
// each row read through the screen and marked.
void write_marked_picture(const uint8_t colours[256][3]) {
    write_header(IndexedScreen::SURFACE_WIDTH, IndexedScreen::SURFACE_HEIGHT);
    uint8_t indices[IndexedScreen::SURFACE_WIDTH];
    uint8_t row[ROW_BYTES];
    for (int16_t y = IndexedScreen::SURFACE_HEIGHT - 1; y >= 0; --y) {
        read_row_and_mark(y, indices);
        write_row(indices, IndexedScreen::SURFACE_WIDTH, colours, row);
        // Lets the user watch the mark grow while the rows go out.
        Host::present_if_due();
    }
    Files::finish_file();
}

}  // namespace

void save_screen(const std::string& save_name, bool gamma_map) {
    uint8_t colours[256][3];
    ColourMapChoice::colours_8bit(gamma_map, colours);
    save_screen_in_colours(save_name, colours);
}

void save_screen_in_colours(const std::string& save_name, const uint8_t colours[256][3]) {
    const std::string file_name = file_name_of(save_name);
    // The name comes from the command line in upper case: existing folders and files are found
    // whatever the case of their names.
    Files::begin_file_any_case(file_name);
    write_marked_picture(colours);
    IndexedScreen::set_text_mode();
    TextConsole::set_width(80);
    TextConsole::write("Saved file as ");
    TextConsole::write_line(file_name);
}

void write_file(const std::string& file_name, const uint8_t colours[256][3]) {
    const Machine::SurfaceView surface = Machine::painted_surface();
    Files::begin_file(file_name);
    write_header(surface.width, surface.height);
    std::vector<uint8_t> row(3 * static_cast<size_t>(surface.width));
    for (int32_t y = surface.height - 1; y >= 0; --y)
        write_row(surface.pixels + static_cast<size_t>(y) * static_cast<size_t>(surface.width),
                  surface.width, colours, row.data());
    Files::finish_file();
}

uint64_t file_bytes(int32_t width, int32_t height) {
    return HEADER_BYTES + 3 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

}  // namespace TargaWriter
