// The batch page's program: morvik-render's options (the page turns its address into them),
// exactly N steps painted through the scripted key, and the TARGA file written into the page's
// in-memory file system, where the page reads it; the page also hears the picture's indices,
// colours and recipe, from which it makes the PNG that morvik-render would write. The painting
// gives the browser its turn once a frame so that the page stays alive while it paints. With
// --sheet it paints nothing: it tells the page the cells of the variations, each checked as a
// picture, and the page paints each cell with a run of its own.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "colourmap/colour_map_choice.h"
#include "colourmap/tone_map.h"
#include "host_web/page_turn.h"
#include "machine/clock.h"
#include "machine/video.h"
#include "programs/page_description.h"
#include "render/batch_failure.h"
#include "render/batch_painting.h"
#include "render/recipe.h"
#include "render/render_modes.h"
#include "render/render_options.h"
#include "render/sheet_variation.h"
#include "targa/targa_writer.h"

// clang-format off
EM_JS(void, page_painted, (const char* file_name, double steps, double elapsed_ms), {
    Module.morvikPage.painted(UTF8ToString(file_name), steps, elapsed_ms, FS);
});
EM_JS(void, page_cell, (const char* label, const char* options), {
    Module.morvikPage.cell(UTF8ToString(label), UTF8ToString(options).split("\n"));
});
EM_JS(void, page_cells_told, (int columns), {
    Module.morvikPage.cellsTold(columns);
});
// clang-format on

namespace {

// Checks between looks at the clock: a small fraction of a frame even for the costly box types.
constexpr uint64_t CLOCK_INTERVAL = uint64_t{1} << 12;

int64_t last_turn_ns = 0;

void give_the_browser_a_turn_if_due(uint64_t /*polls_made*/) {
    const int64_t now = Machine::now_ns();
    if (now - last_turn_ns < Machine::FRAME_NS) return;
    PageTurn::give_turn();
    last_turn_ns = Machine::now_ns();
}

// morvik-render's painting, with the browser's turns in place of the progress bar.
void paint_steps(const RenderOptions::RenderRequest& request) {
    BatchPainting::prepare_surface(request);
    BatchPainting::Listeners listeners;
    listeners.interval = CLOCK_INTERVAL;
    listeners.report = give_the_browser_a_turn_if_due;
    BatchPainting::paint_steps(request, listeners);
}

// The sheet's cells to the page: each one's label and the options that give it its value, one a
// line.
void tell_cells(const RenderModes::Modes& modes) {
    std::vector<char*> rest = modes.rest;
    rest.push_back(nullptr);
    const RenderOptions::RenderRequest base =
        RenderOptions::read_arguments(static_cast<int>(modes.rest.size()), rest.data());
    SheetVariation::Variation variation;
    for (const SheetVariation::Cell& cell : SheetVariation::cells_or_end(modes, base, variation)) {
        std::string options;
        for (const std::string& word : cell.options)
            options += (options.empty() ? "" : "\n") + word;
        page_cell(cell.label.c_str(), options.c_str());
    }
    page_cells_told(modes.columns);
}

// What the page needs to turn the picture's colours: the indices row by row, the palette's 8-bit
// colours (768 bytes) and each index's entry through the tone (256 bytes).
void write_indices(const std::string& name, const uint8_t* pixels, size_t count,
                   const uint8_t palette[256][3], const uint8_t entries[256]) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(pixels, 1, count, file);
    std::fwrite(palette, 1, 768, file);
    std::fwrite(entries, 1, 256, file);
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    BatchFailure::select("morvik-render");
    RenderModes::Modes modes = RenderModes::take_modes(argc, argv);
    if (!modes.problem.empty()) RenderOptions::usage_error(modes.problem);
    if (modes.mode == RenderModes::Mode::SHEET) {
        tell_cells(modes);
        return 0;
    }
    if (modes.mode != RenderModes::Mode::PICTURE)
        RenderOptions::usage_error("the batch page paints a picture or the cells of a sheet");
    const RenderOptions::RenderRequest request =
        RenderOptions::read_arguments(static_cast<int>(modes.rest.size()), modes.rest.data());
    last_turn_ns = Machine::now_ns();
    const int64_t start_ns = last_turn_ns;
    paint_steps(request);
    const double elapsed_ms = static_cast<double>(Machine::now_ns() - start_ns) / 1e6;
    uint8_t palette[256][3], entries[256], colours[256][3];
    ColourMapChoice::colours_8bit(request.palette, palette);
    const Machine::SurfaceView surface = Machine::painted_surface();
    const size_t pixels = static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height);
    ToneMap::entries_of_pixels(request.tone, surface.pixels, pixels, entries);
    ToneMap::colours_through(entries, palette, colours);
    TargaWriter::write_file(request.output, colours);
    PageDescription::tell_page(Recipe::text(request, request.steps, false), "morvik-render",
                               surface.pixels, surface.width, surface.height, colours);
    write_indices(request.output + ".indices", surface.pixels, pixels, palette, entries);
    page_painted(request.output.c_str(), static_cast<double>(request.steps), elapsed_ms);
    return 0;
}
