#include "render/sheet_cell.h"

#include <cstring>
#include <vector>

#include "base/printable_text.h"
#include "render/contact_sheet.h"
#include "render/picture_recipe.h"
#include "render/png_file.h"

namespace SheetCell {

namespace {

int chosen = 0;
bool read_once = false;

std::string quoted(const std::string& text) {
    std::string shown = "'";
    shown += printable_text(text);
    shown += '\'';
    return shown;
}

// The sheet's list of cells, when the file is a PNG that holds one.
bool sheet_text(const std::string& file, std::string& text) {
    PngFile::Contents contents;
    std::string why;
    if (!PngFile::read(file, false, contents, why)) return false;
    for (const PngFile::Text& chunk : contents.texts)
        if (chunk.keyword == ContactSheet::PNG_KEYWORD) {
            text = chunk.text;
            return true;
        }
    return false;
}

}  // namespace

void choose(int cell) {
    chosen = cell;
    read_once = false;
}

bool consulted() {
    return read_once;
}

bool read_recipe(const std::string& file, std::string& recipe, uint8_t colours[256][3],
                 std::string& problem) {
    read_once = true;
    std::string text;
    const bool sheet = sheet_text(file, text);
    if (!sheet) {
        if (chosen != 0) {
            problem = "--cell paints a cell of a sheet, and " + quoted(file) + " is none";
            return false;
        }
        return PictureRecipe::read_recipe(file, recipe, colours, problem);
    }
    std::vector<ContactSheet::Cell> cells;
    std::string why;
    if (!ContactSheet::read_cells(text, cells, why)) {
        problem = "the sheet " + quoted(file) + " lists no cells that can be read: " + why;
        return false;
    }
    if (chosen == 0 || chosen > static_cast<int>(cells.size())) {
        problem = quoted(file) + " is a sheet of " + std::to_string(cells.size()) +
                  " cells: give --cell K, K from 1 to " + std::to_string(cells.size());
        return false;
    }
    recipe = cells[static_cast<size_t>(chosen) - 1].recipe;
    // A cell in a palette file's colours has them in the sheet's text; the file is not opened,
    // as no recipe's palette file is.
    std::memset(colours, 0, 256 * 3);
    ContactSheet::read_cell_colours(text, chosen, colours);
    return true;
}

}  // namespace SheetCell
