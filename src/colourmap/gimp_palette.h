#pragma once
// GIMP's palette files (.gpl), which many painting programs read and write: a first line
// "GIMP Palette", then "Name:" and "Columns:" lines, comments from "#", and one colour a line as
// red, green and blue from 0 to 255 with an optional name after them.
#include <cstdint>
#include <string>
#include <string_view>

namespace GimpPalette {

// Reads the palette and stretches it to 256 entries: entry k is colour floor(k x n / 256) of the
// n in the file, so each colour takes an equal run of indices, index 0 the first colour and 255
// the last (a palette of 256 is taken as it is; of more, evenly chosen ones). False when the text
// is not such a palette; `problem` then names the line at fault ("line 3: ...").
bool read(std::string_view text, uint8_t out[256][3], std::string& problem);

}  // namespace GimpPalette
