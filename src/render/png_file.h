#pragma once
// PNG encoding of an 8-bit indexed picture: the indices stay indices and the palette goes along,
// so a viewer shows the colours while a program can still read every index.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PngFile {

// A text chunk (tEXt): its keyword and its text, plain Latin-1 without NUL bytes.
struct Text {
    std::string keyword;
    std::string text;
};

// The whole PNG file, built in memory: width x height indices row by row from the top, and a
// palette of 256 entries of 8-bit red, green and blue; the texts go before the pixels.
std::vector<uint8_t> encode_indexed(const uint8_t* indices, uint32_t width, uint32_t height,
                                    const uint8_t palette[256][3],
                                    const std::vector<Text>& texts = {});

// The same file handed to `write` as it is made, a piece at a time, so that a large picture is
// never held twice: write(bytes, count) takes each piece.
void write_indexed(const uint8_t* indices, uint32_t width, uint32_t height,
                   const uint8_t palette[256][3], void (*write)(const uint8_t*, size_t),
                   const std::vector<Text>& texts = {});

// What a PNG file holds, as far as it was read.
struct Contents {
    uint32_t width = 0, height = 0;
    bool indexed = false;  // 8 bits a pixel through a palette, not interlaced: indices to read
    int palette_entries = 0;
    uint8_t palette[256][3] = {};
    std::vector<Text> texts;       // the text chunks before the pixels (and after, with them)
    std::vector<uint8_t> indices;  // width x height, row by row, when asked for and indexed
};

// The file's header, palette and texts, and with `with_indices` its indices too; false with the
// reason in `why` when it is no PNG file that could be read. The file is outside input: a side
// beyond MAX_SIDE is refused before anything is held.
constexpr uint32_t MAX_SIDE = 8192;
bool read(const std::string& name, bool with_indices, Contents& contents, std::string& why);

// A picture of 8-bit red, green and blue (three bytes a pixel, row by row from the top), for
// pictures of more than one palette (a contact sheet), whose rows are compressed in bands apart
// (on several processors) and joined: each band of whole rows is compressed by compress_band
// into at most band_capacity bytes, then write_truecolour joins the bands, in order, into the
// file with its texts before the pixels, handing it to `write` a piece at a time. The file is the
// same whichever process compressed which band.
struct Band {
    const uint8_t* compressed;
    size_t size;
    uint32_t adler;    // of the band's filtered rows
    size_t raw_bytes;  // its filtered rows' bytes: a filter byte and the pixels of each
};
size_t band_capacity(uint32_t width, uint32_t rows);
// Compresses `rows` rows of `width` pixels from `rgb` into `out`; the last band ends the stream.
Band compress_band(const uint8_t* rgb, uint32_t width, uint32_t rows, bool last, uint8_t* out);
void write_truecolour(uint32_t width, uint32_t height, const std::vector<Band>& bands,
                      const std::vector<Text>& texts, void (*write)(const uint8_t*, size_t));

}  // namespace PngFile
