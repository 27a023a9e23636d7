#pragma once
// The values that a contact sheet's cells take (--vary NAME=VALUES) and the options that give
// each cell its value: shared by morvik-render's sheet and the batch page's variations.
#include <cstdint>
#include <string>
#include <vector>

#include "render/render_modes.h"
#include "render/render_options.h"

namespace SheetVariation {

// The setting varied and a value for each cell, as its option takes it.
struct Variation {
    std::string name;  // start, x, y, xy, type or palette
    std::vector<std::string> values;
};

// --vary NAME=VALUES for a sheet of `cells` cells: VALUES a list of values and ranges (A..B,
// whole numbers, either way) separated by commas, at most `cells` in all. Without --vary, or
// "start" without values, the states spread over the generator's whole range (spread_starts).
// False with the problem line.
bool read_variation(const RenderModes::Modes& modes, int cells, uint32_t start,
                    Variation& variation, std::string& problem);

// `count` states spread evenly over the generator's 2^24 states from `start`: state k (from 0)
// is start + floor(k x 2^24 / count), past the last state counting on from 0.
std::vector<uint32_t> spread_starts(uint32_t start, int count);

// The options that give a cell its value ("--x 5 --y 5" for xy=5), to follow the sheet's own
// options, which they then override (the last of an option given twice counts).
std::vector<std::string> value_options(const Variation& variation, const std::string& value);

// One cell of a sheet: its label (NAME=VALUE, a palette file by its name without its folders),
// the options that give it its value, and its
// picture's request, read from the sheet's own options with them.
struct Cell {
    std::string label;
    std::vector<std::string> options;
    RenderOptions::RenderRequest request;
};

// The cells of the sheet that the modes and the sheet's own options (modes.rest, whose request
// is `base`) ask for, each checked as morvik-render checks one picture (--from reading its file
// through `source`); a problem ends the run with its line, the cell named.
std::vector<Cell> cells_or_end(const RenderModes::Modes& modes,
                               const RenderOptions::RenderRequest& base, Variation& variation,
                               RenderOptions::RecipeSource source = nullptr);

}  // namespace SheetVariation
