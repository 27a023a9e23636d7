#pragma once
// morvik-render --sheet CxR --vary NAME=VALUES: one PNG of up to C x R pictures of the same
// settings with one of them varied, each cell the exact picture that morvik-render paints with
// that value (whole, or reduced by --cell-scale), its value written under it in the console
// font. The cells are painted by -j processes beside each other, and the sheet is the same
// whatever their number. The PNG's text "morvik-sheet" lists each cell's rectangle and recipe,
// so that a cell can be painted again on its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/render_modes.h"

namespace ContactSheet {

// The PNG text chunk's keyword of the sheet's cells.
inline constexpr const char* PNG_KEYWORD = "morvik-sheet";

// Reduces width x height indices by `scale`: each scale x scale block (the right and bottom
// ones as far as the picture goes) becomes its largest index, (width + scale - 1) / scale
// across and as many down likewise.
void reduce_by_largest(const uint8_t* indices, int width, int height, int scale, uint8_t* out);

// One cell of a sheet as its text tells it: the rectangle of its picture in the sheet and the
// recipe that paints the picture.
struct Cell {
    int x = 0, y = 0, width = 0, height = 0;
    std::string recipe;
};
// The cells listed in a sheet's text; false with the problem when the text is no list of cells.
bool read_cells(std::string_view text, std::vector<Cell>& cells, std::string& problem);
// The colours that the sheet keeps for cell `cell` (from 1), painted in a palette file's; false
// when it keeps none.
bool read_cell_colours(std::string_view text, int cell, uint8_t colours[256][3]);

// The whole run of morvik-render --sheet; returns its exit status.
int run(const RenderModes::Modes& modes);

}  // namespace ContactSheet
