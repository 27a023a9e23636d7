#include "render/still_writers.h"

#include <cstdint>
#include <vector>

#include "machine/files.h"
#include "machine/video.h"
#include "render/picture_digest.h"
#include "render/picture_recipe.h"
#include "render/png_file.h"
#include "render/recipe.h"
#include "render/scaled_picture.h"
#include "targa/targa_writer.h"

namespace StillWriters {

namespace {

// The bytes of the PNG file being written, counted as they go out.
uint64_t png_bytes = 0;

void write_png_piece(const uint8_t* bytes, size_t count) {
    Files::write_bytes(bytes, count);
    png_bytes += count;
}

// The palette of the file is the map's 8-bit lookup, the colours a saved TARGA file holds. The
// file is written as it is encoded, so that a large surface is never held twice.
uint64_t write_png(const std::string& name, const uint8_t colours[256][3], int scale,
                   const std::string& recipe) {
    const Machine::SurfaceView surface = Machine::painted_surface();
    std::vector<uint8_t> enlarged;
    const uint8_t* picture = surface.pixels;
    if (scale > 1) {
        enlarged = ScaledPicture::enlarge(surface.pixels, static_cast<size_t>(surface.width),
                                          surface.width, surface.height, scale);
        picture = enlarged.data();
    }
    const std::vector<PngFile::Text> texts = {
        {"Software", PictureRecipe::software()},
        {Recipe::PNG_KEYWORD, recipe},
        {Recipe::PNG_DIGEST_KEYWORD, PictureDigest::of_surface()},
    };
    Files::begin_file(name);
    png_bytes = 0;
    PngFile::write_indexed(picture, static_cast<uint32_t>(surface.width * scale),
                           static_cast<uint32_t>(surface.height * scale), colours, write_png_piece,
                           texts);
    Files::finish_file();
    return png_bytes;
}

uint64_t write_raw(const std::string& name) {
    const Machine::SurfaceView surface = Machine::painted_surface();
    const size_t bytes = static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height);
    Files::begin_file(name);
    Files::write_bytes(surface.pixels, bytes);
    Files::finish_file();
    return bytes;
}

}  // namespace

uint64_t write_still(const std::string& name, RenderOptions::OutputFormat format,
                     const uint8_t colours[256][3], int scale, const std::string& recipe) {
    switch (format) {
        case RenderOptions::OutputFormat::TARGA:
            TargaWriter::write_file(name, colours);
            return TargaWriter::file_bytes(Machine::painted_surface().width,
                                           Machine::painted_surface().height);
        case RenderOptions::OutputFormat::PNG:
            return write_png(name, colours, scale, recipe);
        case RenderOptions::OutputFormat::RAW:
            return write_raw(name);
    }
    return 0;  // every format is handled above
}

}  // namespace StillWriters
