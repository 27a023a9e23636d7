#include "render/png_file.h"

#include <png.h>

#include "base/failure.h"

namespace {

// Where the encoder's bytes go: a buffer in memory, or a function that takes them.
struct Sink {
    std::vector<uint8_t>* buffer;
    void (*write)(const uint8_t*, size_t);
};

void hand_on(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (sink->buffer != nullptr)
        sink->buffer->insert(sink->buffer->end(), data, data + length);
    else
        sink->write(data, length);
}

void flush_nothing(png_structp) {}

// Encoding into memory can only fail when the library itself runs out of memory or is misused;
// there is no file behind it yet, so the failure is the device's general one.
[[noreturn]] void encoder_failed(png_structp, png_const_charp) {
    raise_failure(DEVICE_IO_ERROR);
}

void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

namespace PngFile {

namespace {

void encode(const uint8_t* indices, uint32_t width, uint32_t height, const uint8_t palette[256][3],
            Sink& sink) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, encoder_failed, ignore_warning);
    if (png == nullptr) raise_failure(DEVICE_IO_ERROR);
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) raise_failure(DEVICE_IO_ERROR);

    png_set_write_fn(png, &sink, hand_on, flush_nothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int k = 0; k < 256; ++k) colours[k] = {palette[k][0], palette[k][1], palette[k][2]};
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        // libpng takes a non-const row pointer but only reads the row.
        png_write_row(png, const_cast<png_bytep>(indices + size_t{y} * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

}  // namespace

std::vector<uint8_t> encode_indexed(const uint8_t* indices, uint32_t width, uint32_t height,
                                    const uint8_t palette[256][3]) {
    std::vector<uint8_t> out;
    Sink sink{&out, nullptr};
    encode(indices, width, height, palette, sink);
    return out;
}

void write_indexed(const uint8_t* indices, uint32_t width, uint32_t height,
                   const uint8_t palette[256][3], void (*write)(const uint8_t*, size_t)) {
    Sink sink{nullptr, write};
    encode(indices, width, height, palette, sink);
}

}  // namespace PngFile
