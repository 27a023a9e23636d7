#pragma once
// --from SHEET.png --cell K: the recipe of one cell of a contact sheet, read from the sheet's
// text, for --from to paint that cell alone (at any size and steps). Without --cell, --from reads
// a picture's own recipe as before, and a sheet is told to need --cell.
#include <cstdint>
#include <string>

namespace SheetCell {

// The cell that --cell asked for (from 1); 0 for none.
void choose(int cell);

// Whether --from read a file through read_recipe since choose.
bool consulted();

// morvik-render's RecipeSource (render/render_options.h) for --from: a sheet's cell, or the
// picture's own recipe.
bool read_recipe(const std::string& file, std::string& recipe, uint8_t colours[256][3],
                 std::string& problem);

}  // namespace SheetCell
