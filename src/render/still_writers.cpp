#include "render/still_writers.h"

#include <cstdint>
#include <vector>

#include "colourmap/colour_map_choice.h"
#include "machine/files.h"
#include "machine/video.h"
#include "render/png_file.h"
#include "render/scaled_picture.h"
#include "targa/targa_writer.h"

namespace StillWriters {

namespace {

// The palette of the file is the map's 8-bit lookup, the colours a saved TARGA file holds.
uint64_t write_png(const std::string& name, bool gamma_map, int scale) {
    uint8_t palette[256][3];
    ColourMapChoice::colours_8bit(gamma_map, palette);
    constexpr int WIDTH = Machine::SURFACE_WIDTH;
    constexpr int HEIGHT = Machine::SURFACE_HEIGHT;
    const std::vector<uint8_t> picture =
        ScaledPicture::enlarge(Machine::video.pixels, WIDTH, WIDTH, HEIGHT, scale);
    const std::vector<uint8_t> bytes =
        PngFile::encode_indexed(picture.data(), static_cast<uint32_t>(WIDTH * scale),
                                static_cast<uint32_t>(HEIGHT * scale), palette);
    Files::begin_file(name);
    Files::write_bytes(bytes.data(), bytes.size());
    Files::finish_file();
    return bytes.size();
}

uint64_t write_raw(const std::string& name) {
    Files::begin_file(name);
    Files::write_bytes(Machine::video.pixels, sizeof Machine::video.pixels);
    Files::finish_file();
    return sizeof Machine::video.pixels;
}

}  // namespace

uint64_t write_still(const std::string& name, RenderOptions::OutputFormat format, bool gamma_map,
                     int scale) {
    switch (format) {
        case RenderOptions::OutputFormat::TARGA:
            TargaWriter::write_file(name, gamma_map);
            return TargaWriter::FILE_BYTES;
        case RenderOptions::OutputFormat::PNG:
            return write_png(name, gamma_map, scale);
        case RenderOptions::OutputFormat::RAW:
            return write_raw(name);
    }
    return 0;  // every format is handled above
}

}  // namespace StillWriters
