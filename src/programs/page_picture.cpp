// The web page's morvik offers the picture for download whether or not /F named a file: when the
// painting ends, the page asks for the very TARGA file that a save would have written, through
// the map the run uses, into the module's in-memory file system; and for the picture's indices,
// colours and recipe (the morvik-render options that paint it again), from which it makes the
// PNG that morvik-render would write and the link to the batch page.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "colourmap/colour_map_choice.h"
#include "driver/driver.h"
#include "machine/keyboard.h"
#include "machine/video.h"
#include "programs/page_description.h"
#include "render/recipe.h"
#include "targa/targa_writer.h"

extern "C" EMSCRIPTEN_KEEPALIVE void web_write_picture(const char* file_name) {
    uint8_t colours[256][3];
    ColourMapChoice::colours_8bit(Driver::settings_of_run().gamma_map, colours);
    TargaWriter::write_file(file_name, colours);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_describe_picture() {
    const PlotSettings& settings = Driver::settings_of_run();
    uint8_t colours[256][3];
    ColourMapChoice::colours_8bit(settings.gamma_map, colours);
    RenderOptions::RenderRequest request;
    request.settings.picture_type = settings.picture_type;
    request.settings.x_multiplier = settings.x_multiplier;
    request.settings.y_multiplier = settings.y_multiplier;
    request.palette_name = settings.gamma_map ? "gamma" : "linear";
    const std::string recipe = Recipe::text(request, Machine::steps_walked(), false);
    PageDescription::tell_page(recipe, "morvik", Machine::video.pixels, Machine::SURFACE_WIDTH,
                               Machine::SURFACE_HEIGHT, colours);
}
