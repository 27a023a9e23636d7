#pragma once
// What kind of run morvik-render makes beside the single picture: a contact sheet of variations
// (--sheet, --vary, --cell-scale), a batch of runs (--batch), a picture shown in the terminal
// (--show), and on how many processors (-j). These options are taken out of the arguments before
// the picture's own options are read (render/render_options.h), which then read the rest.
#include <string>
#include <vector>

namespace RenderModes {

enum class Mode : uint8_t { PICTURE, SHEET, BATCH, SHOW };

constexpr int MAX_SHEET_SIDE = 64;  // cells across or down
constexpr int MAX_CELL_SCALE = 64;
constexpr int MAX_JOBS = 1024;

struct Modes {
    Mode mode = Mode::PICTURE;
    int columns = 0, rows = 0;  // --sheet CxR
    bool vary_given = false;
    std::string vary;  // --vary NAME=VALUES as given (NAME alone for start's spread)
    int cell_scale = 1;
    int jobs = 0;            // -j N; 0: one for each processor the run may use
    int cell = 0;            // --cell K (from 1) with --from: a sheet's cell alone
    std::string batch_file;  // "-": standard input
    std::string show_file;
    std::vector<char*> rest;  // argv without the options above, argv[0] first
    std::string problem;      // one line without the program's name
};

// Takes the options above out of argv (and checks them); an option's value is never taken for
// an option, so that "-o --sheet" still names a file.
Modes take_modes(int argc, char** argv);

}  // namespace RenderModes
