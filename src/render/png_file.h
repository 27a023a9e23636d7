#pragma once
// PNG encoding of an 8-bit indexed picture: the indices stay indices and the palette goes along,
// so a viewer shows the colours while a program can still read every index.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PngFile {

// The whole PNG file, built in memory: width x height indices row by row from the top, and a
// palette of 256 entries of 8-bit red, green and blue.
std::vector<uint8_t> encode_indexed(const uint8_t* indices, uint32_t width, uint32_t height,
                                    const uint8_t palette[256][3]);

// The same file handed to `write` as it is made, a piece at a time, so that a large picture is
// never held twice: write(bytes, count) takes each piece.
void write_indexed(const uint8_t* indices, uint32_t width, uint32_t height,
                   const uint8_t palette[256][3], void (*write)(const uint8_t*, size_t));

}  // namespace PngFile
