#pragma once
// The settings of one run: filled with defaults by the driver, overwritten by the option parser,
// and only read by every later stage.
#include <cstdint>
#include <string>

enum PictureType : int16_t {
    ORIGINAL_PSET = 0,
    PSET_SCALED = 1,
    LINES_SCALED = 2,
    EMPTY_BOXES = 3,
    FILLED_BOXES = 4,
};

// The source of the walk's draws: the classic 24-bit generator or the long one.
enum class WalkGeneratorKind : uint8_t { CLASSIC, LONG };

struct PlotSettings {
    int16_t picture_type = ORIGINAL_PSET;
    bool gamma_map = true;
    int16_t x_multiplier = 1;
    int16_t y_multiplier = 1;
    std::string save_name;  // at most 8 characters; empty: no file is written
    WalkGeneratorKind generator = WalkGeneratorKind::CLASSIC;
    bool studio_palette = false;  // the studio's palette is shown in place of gamma_map's
};
