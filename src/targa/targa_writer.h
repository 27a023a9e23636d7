#pragma once
// Saves the surface as an uncompressed 24-bit TARGA file of 320 x 200 pixels (morvik-render: of
// the size it paints).
#include <cstdint>
#include <string>

namespace TargaWriter {

constexpr int HEADER_BYTES = 18;
constexpr int ROW_BYTES = 960;
constexpr int FILE_BYTES = HEADER_BYTES + 200 * ROW_BYTES;  // 192,018

// The file that save_screen writes: save_name without its surrounding blanks, and ".TGA".
std::string file_name_of(const std::string& save_name);

// Writes save_name + ".TGA" through the selected map, marking progress up column 0, then returns
// to the text screen and reports the name. Folders and an existing file are found whatever the
// case of their names (Files::begin_file_any_case). Any refusal of the file system raises a
// failure.
void save_screen(const std::string& save_name, bool gamma_map);
// The same in the given 8-bit colours (the studio's palette and tone).
void save_screen_in_colours(const std::string& save_name, const uint8_t colours[256][3]);

// The same layout under a name taken as it is, in the given 8-bit colours (a map's colours_8bit),
// without the progress mark and without leaving the graphics screen: the batch renderer's still
// picture, of the surface being painted at its size (Machine::painted_surface).
void write_file(const std::string& file_name, const uint8_t colours[256][3]);

// The size of such a file of width x height pixels.
uint64_t file_bytes(int32_t width, int32_t height);

}  // namespace TargaWriter
