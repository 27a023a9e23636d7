#include "render/still_writers.h"

#include <cstdint>
#include <vector>

#include "machine/files.h"
#include "machine/video.h"
#include "render/png_file.h"
#include "render/scaled_picture.h"
#include "targa/targa_writer.h"

namespace StillWriters {

namespace {

// The palette of the file is the map's 8-bit lookup, the colours a saved TARGA file holds.
uint64_t write_png(const std::string& name, const uint8_t colours[256][3], int scale) {
    constexpr int WIDTH = Machine::SURFACE_WIDTH;
    constexpr int HEIGHT = Machine::SURFACE_HEIGHT;
    const std::vector<uint8_t> picture =
        ScaledPicture::enlarge(Machine::video.pixels, WIDTH, WIDTH, HEIGHT, scale);
    const std::vector<uint8_t> bytes =
        PngFile::encode_indexed(picture.data(), static_cast<uint32_t>(WIDTH * scale),
                                static_cast<uint32_t>(HEIGHT * scale), colours);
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

uint64_t write_still(const std::string& name, RenderOptions::OutputFormat format,
                     const uint8_t colours[256][3], int scale) {
    switch (format) {
        case RenderOptions::OutputFormat::TARGA:
            TargaWriter::write_file(name, colours);
            return TargaWriter::FILE_BYTES;
        case RenderOptions::OutputFormat::PNG:
            return write_png(name, colours, scale);
        case RenderOptions::OutputFormat::RAW:
            return write_raw(name);
    }
    return 0;  // every format is handled above
}

}  // namespace StillWriters
