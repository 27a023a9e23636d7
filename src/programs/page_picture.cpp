// The web page's morvik offers the picture for download whether or not /F named a file: when the
// painting ends, the page asks for the very TARGA file that a save would have written, in the
// colours the run saves in, into the module's in-memory file system; for the picture's indices,
// colours and recipe (the morvik-render options that paint it again), from which it makes the
// PNG that morvik-render would write and the link to the batch page; and for what it needs to
// turn the picture's colours: the indices, the palette and the entry of each index.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "driver/studio_colours.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/video.h"
#include "programs/page_description.h"
#include "render/recipe.h"
#include "targa/targa_writer.h"

extern "C" EMSCRIPTEN_KEEPALIVE void web_write_picture(const char* file_name) {
    uint8_t colours[256][3];
    StudioColours::file_colours(Driver::settings_of_run(), Host::studio_settings(), colours);
    TargaWriter::write_file(file_name, colours);
}

// The recipe names the studio's settings where they are not the defaults, as morvik's closing
// line does.
extern "C" EMSCRIPTEN_KEEPALIVE void web_describe_picture() {
    const PlotSettings& settings = Driver::settings_of_run();
    const StudioSettings& studio = Host::studio_settings();
    uint8_t colours[256][3];
    StudioColours::file_colours(settings, studio, colours);
    RenderOptions::RenderRequest request;
    request.settings.picture_type = settings.picture_type;
    request.settings.x_multiplier = settings.x_multiplier;
    request.settings.y_multiplier = settings.y_multiplier;
    request.settings.generator = settings.generator;
    request.palette_name = settings.studio_palette ? studio.palette
                           : settings.gamma_map    ? "gamma"
                                                   : "linear";
    request.tone = studio.tone;
    request.start = studio.start_given                              ? studio.start
                    : settings.generator == WalkGeneratorKind::LONG ? 0
                                                                    : request.start;
    const std::string recipe = Recipe::text(request, Machine::steps_walked(), false);
    PageDescription::tell_page(recipe, "morvik", Machine::video.pixels, Machine::SURFACE_WIDTH,
                               Machine::SURFACE_HEIGHT, colours);
}

// The surface's indices row by row, then the palette's 8-bit colours (768 bytes) and each
// index's entry through the tone (256 bytes).
extern "C" EMSCRIPTEN_KEEPALIVE void web_write_indices(const char* file_name) {
    uint8_t colours[256][3], entries[256];
    StudioColours::colours_and_entries(Driver::settings_of_run(), Host::studio_settings(), colours,
                                       entries);
    FILE* file = std::fopen(file_name, "wb");
    if (file == nullptr) return;
    std::fwrite(Machine::video.pixels, 1, sizeof Machine::video.pixels, file);
    std::fwrite(colours, 1, sizeof colours, file);
    std::fwrite(entries, 1, sizeof entries, file);
    std::fclose(file);
}
