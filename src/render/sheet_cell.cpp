#include "render/sheet_cell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/printable_text.h"
#include "colourmap/formula_maps.h"
#include "colourmap/gimp_palette.h"
#include "render/contact_sheet.h"
#include "render/picture_recipe.h"
#include "render/png_file.h"
#include "render/recipe.h"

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

// A sheet is 24-bit and holds no palette: a cell whose palette is a file (not a name) gets its
// colours from the file, read again; false with the problem when it cannot be.
bool palette_of_cell(const std::string& recipe, uint8_t colours[256][3], std::string& problem) {
    std::vector<std::pair<std::string, std::string>> options;
    std::string why;
    if (!Recipe::read(recipe, options, why)) return true;  // told when --from reads it
    for (const auto& [name, value] : options) {
        if (name != "--palette" || value == "gamma" || value == "linear" ||
            FormulaMaps::colours_named(value, colours))
            continue;
        std::FILE* file = std::fopen(value.c_str(), "rb");
        std::string contents;
        char buffer[4096];
        size_t got = 0;
        while (file != nullptr && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
               contents.size() < (1u << 20))
            contents.append(buffer, got);
        if (file != nullptr) std::fclose(file);
        if (file == nullptr || !GimpPalette::read(contents, colours, why)) {
            problem = "the sheet's cell " + std::to_string(chosen) +
                      " is painted in the palette file " + quoted(value) +
                      ", which cannot be read" +
                      (file == nullptr ? std::string(": ") + std::strerror(errno) : ", " + why);
            return false;
        }
    }
    return true;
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
    std::memset(colours, 0, 256 * 3);
    return palette_of_cell(recipe, colours, problem);
}

}  // namespace SheetCell
