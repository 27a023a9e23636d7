#include "targa/targa_writer.h"

#include "colourmap/gamma_map.h"
#include "colourmap/linear_gray_map.h"
#include "console/text_console.h"
#include "platform/files.h"
#include "platform/host.h"
#include "screen/indexed_screen.h"

namespace TargaWriter {

namespace {

constexpr int16_t MARK_COLOUR = 255;  // full white in both colour maps

std::string make_file_name(const std::string& save_name) {
    size_t first = save_name.find_first_not_of(' ');
    if (first == std::string::npos) return ".TGA";
    size_t last = save_name.find_last_not_of(' ');
    return save_name.substr(first, last - first + 1) + ".TGA";
}

// Reads one screen row and leaves the progress mark on it; the indices keep the colour that
// column 0 had before the mark.
void read_row_and_mark(int16_t y, uint8_t indices[IndexedScreen::SURFACE_WIDTH]) {
    for (int16_t x = 0; x < IndexedScreen::SURFACE_WIDTH; ++x) {
        indices[x] = static_cast<uint8_t>(IndexedScreen::read_pixel(x, y));
        if (x == 0) IndexedScreen::plot(0, y, MARK_COLOUR);
    }
}

}  // namespace

void header_bytes(uint8_t out[HEADER_BYTES]) {
    for (int i = 0; i < HEADER_BYTES; ++i) out[i] = 0;
    out[2] = 2;  // uncompressed true-colour image
    out[12] = IndexedScreen::SURFACE_WIDTH & 0xFF;
    out[13] = IndexedScreen::SURFACE_WIDTH >> 8;
    out[14] = IndexedScreen::SURFACE_HEIGHT & 0xFF;
    out[15] = IndexedScreen::SURFACE_HEIGHT >> 8;
    out[16] = 24;  // bits a pixel
    // The descriptor stays 0: the first row stored is the bottom one, rows run left to right.
}

void encode_row(const uint8_t* indices, bool gamma_map, uint8_t out[ROW_BYTES]) {
    for (int x = 0; x < IndexedScreen::SURFACE_WIDTH; ++x) {
        int16_t red = 0, green = 0, blue = 0;
        if (gamma_map)
            GammaMap::lookup_8bit(indices[x], red, green, blue);
        else
            LinearGrayMap::lookup_8bit(indices[x], red, green, blue);
        out[3 * x] = static_cast<uint8_t>(blue);
        out[3 * x + 1] = static_cast<uint8_t>(green);
        out[3 * x + 2] = static_cast<uint8_t>(red);
    }
}

void save_screen(const std::string& save_name, bool gamma_map) {
    const std::string file_name = make_file_name(save_name);
    Files::begin_file(file_name);

    uint8_t header[HEADER_BYTES];
    header_bytes(header);
    Files::write_bytes(header, HEADER_BYTES);

    uint8_t indices[IndexedScreen::SURFACE_WIDTH];
    uint8_t row[ROW_BYTES];
    for (int16_t y = IndexedScreen::SURFACE_HEIGHT - 1; y >= 0; --y) {
        read_row_and_mark(y, indices);
        encode_row(indices, gamma_map, row);
        Files::write_bytes(row, ROW_BYTES);
        // Lets the user watch the mark grow while the rows go out.
        Host::refresh_if_due();
    }
    Files::finish_file();

    IndexedScreen::set_text_mode();
    TextConsole::set_width(80);
    TextConsole::write("Saved file as ");
    TextConsole::write_line(file_name);
}

}  // namespace TargaWriter
