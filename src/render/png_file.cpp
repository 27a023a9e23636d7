#include "render/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "machine/files.h"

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

// The encoder of a picture of that size and colour type, writing into the sink.
void begin_encoding(png_structp& png, png_infop& info, Sink& sink, uint32_t width, uint32_t height,
                    int colour_type) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, encoder_failed, ignore_warning);
    if (png == nullptr) raise_failure(DEVICE_IO_ERROR);
    info = png_create_info_struct(png);
    if (info == nullptr) raise_failure(DEVICE_IO_ERROR);
    png_set_write_fn(png, &sink, hand_on, flush_nothing);
    png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
}

// The chunks before the pixels, the texts among them.
void write_header(png_structp png, png_infop info, const std::vector<Text>& texts) {
    std::vector<png_text> chunks(texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        chunks[k] = png_text{};
        chunks[k].compression = PNG_TEXT_COMPRESSION_NONE;
        // libpng takes non-const strings but only reads them.
        chunks[k].key = const_cast<char*>(texts[k].keyword.c_str());
        chunks[k].text = const_cast<char*>(texts[k].text.c_str());
        chunks[k].text_length = texts[k].text.size();
    }
    if (!chunks.empty()) png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
    png_write_info(png, info);
}

void encode(const uint8_t* indices, uint32_t width, uint32_t height, const uint8_t palette[256][3],
            const std::vector<Text>& texts, Sink& sink) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    begin_encoding(png, info, sink, width, height, PNG_COLOR_TYPE_PALETTE);
    png_color colours[256];
    for (int k = 0; k < 256; ++k) colours[k] = {palette[k][0], palette[k][1], palette[k][2]};
    png_set_PLTE(png, info, colours, 256);
    write_header(png, info, texts);
    for (uint32_t y = 0; y < height; ++y) {
        // libpng takes a non-const row pointer but only reads the row.
        png_write_row(png, const_cast<png_bytep>(indices + size_t{y} * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

}  // namespace

std::vector<uint8_t> encode_indexed(const uint8_t* indices, uint32_t width, uint32_t height,
                                    const uint8_t palette[256][3], const std::vector<Text>& texts) {
    std::vector<uint8_t> out;
    Sink sink{&out, nullptr};
    encode(indices, width, height, palette, texts, sink);
    return out;
}

void write_indexed(const uint8_t* indices, uint32_t width, uint32_t height,
                   const uint8_t palette[256][3], void (*write)(const uint8_t*, size_t),
                   const std::vector<Text>& texts) {
    Sink sink{nullptr, write};
    encode(indices, width, height, palette, texts, sink);
}

namespace {

// The decoder's complaint, kept for the caller; the decoder then jumps back to `decode`.
struct Complaint {
    char text[160];
};

[[noreturn]] void decoder_failed(png_structp png, png_const_charp message) {
    auto* complaint = static_cast<Complaint*>(png_get_error_ptr(png));
    std::snprintf(complaint->text, sizeof complaint->text, "%s", message);
    png_longjmp(png, 1);
}

void take_texts(png_structp png, png_infop info, Contents& contents) {
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int k = 0; k < count; ++k)
        contents.texts.push_back(
            Text{texts[k].key, std::string(texts[k].text, texts[k].text_length)});
}

// Between setjmp and the decoder's jump back only `contents` (the caller's) holds memory of its
// own, so that the jump leaves nothing behind.
bool decode(FILE* file, bool with_indices, Contents& contents, Complaint& complaint) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &complaint, decoder_failed, ignore_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(complaint.text, sizeof complaint.text, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, MAX_SIDE, MAX_SIDE);
    png_read_info(png, info);
    contents.width = png_get_image_width(png, info);
    contents.height = png_get_image_height(png, info);
    contents.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                       png_get_bit_depth(png, info) == 8 &&
                       png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
    png_colorp colours = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &colours, &entries) != 0) {
        contents.palette_entries = entries;
        for (int k = 0; k < entries && k < 256; ++k)
            contents.palette[k][0] = colours[k].red, contents.palette[k][1] = colours[k].green,
            contents.palette[k][2] = colours[k].blue;
    }
    take_texts(png, info, contents);
    if (with_indices && contents.indexed) {
        contents.indices.resize(size_t{contents.width} * contents.height);
        for (uint32_t y = 0; y < contents.height; ++y)
            png_read_row(png, contents.indices.data() + size_t{y} * contents.width, nullptr);
        png_read_end(png, info);
        contents.texts.clear();
        take_texts(png, info, contents);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool read(const std::string& name, bool with_indices, Contents& contents, std::string& why) {
    const int fd = Files::open_plain_file(name.c_str(), why);
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        why = std::strerror(errno);
        close(fd);
        return false;
    }
    Complaint complaint{};
    const bool fine = decode(file, with_indices, contents, complaint);
    std::fclose(file);
    if (!fine) why = complaint.text;
    return fine;
}

namespace {

// Fast compression: the sheet's noise hardly compresses better at higher levels, which take
// several times as long.
constexpr int BAND_LEVEL = 1;

}  // namespace

size_t band_capacity(uint32_t width, uint32_t rows) {
    const uLong raw = static_cast<uLong>(rows) * (uLong{width} * 3 + 1);
    // compressBound holds the zlib wrapper besides the deflate blocks; the sync marker fits in it.
    return compressBound(raw) + 16;
}

Band compress_band(const uint8_t* rgb, uint32_t width, uint32_t rows, bool last, uint8_t* out) {
    z_stream stream{};
    if (deflateInit2(&stream, BAND_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        raise_failure(DEVICE_IO_ERROR);
    const size_t row_bytes = size_t{width} * 3;
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(band_capacity(width, rows));
    uLong adler = 1;
    Bytef no_filter = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        // zlib takes a non-const input pointer but only reads the row.
        auto* pixels = const_cast<Bytef*>(rgb + row * row_bytes);
        adler = adler32(adler32(adler, &no_filter, 1), pixels, static_cast<uInt>(row_bytes));
        stream.next_in = &no_filter;
        stream.avail_in = 1;
        if (deflate(&stream, Z_NO_FLUSH) != Z_OK) raise_failure(DEVICE_IO_ERROR);
        stream.next_in = pixels;
        stream.avail_in = static_cast<uInt>(row_bytes);
        const bool end = row + 1 == rows;
        const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        const int result = deflate(&stream, flush);
        if (result != (end && last ? Z_STREAM_END : Z_OK)) raise_failure(DEVICE_IO_ERROR);
    }
    const Band band{out, stream.total_out, static_cast<uint32_t>(adler), rows * (row_bytes + 1)};
    deflateEnd(&stream);
    return band;
}

void write_truecolour(uint32_t width, uint32_t height, const std::vector<Band>& bands,
                      const std::vector<Text>& texts, void (*write)(const uint8_t*, size_t)) {
    // The zlib stream of the pixels: its header (deflate, a 32 KiB window, fast compression),
    // the bands' deflate blocks, and the Adler-32 of all the filtered rows.
    std::vector<uint8_t> pixels = {0x78, 0x01};
    uLong adler = 1;
    for (const Band& band : bands) {
        pixels.insert(pixels.end(), band.compressed, band.compressed + band.size);
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.raw_bytes));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        pixels.push_back(static_cast<uint8_t>(adler >> shift));

    Sink sink{nullptr, write};
    png_structp png = nullptr;
    png_infop info = nullptr;
    begin_encoding(png, info, sink, width, height, PNG_COLOR_TYPE_RGB);
    write_header(png, info, texts);
    // The pixels made above go out as they are, in one IDAT chunk, and the file ends.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), pixels.data(), pixels.size());
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
}

}  // namespace PngFile
