#pragma once
// Sixel images (the DEC graphics that xterm, mlterm, foot and others show): an image of colour
// register numbers and the registers' colours in, the terminal's bytes out. Every register keeps
// its colour exactly: the components are the palette's 6-bit ones, sent as the nearest percent
// (the sixel unit), which is a different percent for each of the 64 levels. Only encodes: the
// caller writes the bytes.
#include <cstdint>
#include <string>

namespace SixelImage {

constexpr int MOST_REGISTERS = 256;

// Appends one image (ESC P ... ESC \) of width x height pixels: rows[y] is row y from the top,
// `width` register numbers below `registers` (rows that are the same may share one pointer, and
// are then read once); colours[r] is register r's red, green and blue, 0 to 63, and only the
// registers the pixels use are defined. The height is a whole number of sixel rows (a multiple of
// 6), so that the image covers exactly its pixels; every pixel is drawn, none left to the
// terminal's background.
void encode(const uint8_t* const* rows, int width, int height, const uint8_t (*colours)[3],
            int registers, std::string& out);

// Lets go of the buffers that images of the largest width so far were made with.
void release();

}  // namespace SixelImage
