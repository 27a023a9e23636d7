#pragma once
// Saves the surface as an uncompressed 24-bit TARGA file of 320 x 200 pixels.
#include <string>

namespace TargaWriter {

// Writes save_name + ".TGA" through the selected map, marking progress up column 0, then returns
// to the text screen and reports the name. Any refusal of the file system raises a failure.
void save_screen(const std::string& save_name, bool gamma_map);

}  // namespace TargaWriter

#include <cstdint>

namespace TargaWriter {

constexpr int HEADER_BYTES = 18;
constexpr int ROW_BYTES = 960;
constexpr int FILE_BYTES = HEADER_BYTES + 200 * ROW_BYTES;  // 192,018

// The 18 header bytes of every file.
void header_bytes(uint8_t out[HEADER_BYTES]);
// One row of 320 indices as blue, green, red bytes through the selected map.
void encode_row(const uint8_t* indices, bool gamma_map, uint8_t out[ROW_BYTES]);

}  // namespace TargaWriter
