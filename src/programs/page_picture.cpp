// The web page's morvik offers the picture for download whether or not /F named a file: when the
// painting ends, the page asks for the very TARGA file that a save would have written, through
// the map the run uses, into the module's in-memory file system.
#include <emscripten.h>

#include <cstdint>

#include "colourmap/colour_map_choice.h"
#include "driver/driver.h"
#include "targa/targa_writer.h"

extern "C" EMSCRIPTEN_KEEPALIVE void web_write_picture(const char* file_name) {
    uint8_t colours[256][3];
    ColourMapChoice::colours_8bit(Driver::settings_of_run().gamma_map, colours);
    TargaWriter::write_file(file_name, colours);
}
