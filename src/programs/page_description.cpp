/*
 * Passes a picture and its describing texts from C++ to the web page's script, as one object given
 * to a callback on the page's module.
 */
#include "programs/page_description.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, page_picture_described, (const char* recipe, const char* software,
                                     const uint8_t* indices, int width, int height,
                                     const uint8_t* colours), {
    Module.morvikPage.pictureDescribed({
        recipe: UTF8ToString(recipe),
        software: UTF8ToString(software),
        width: width,
        height: height,
        indices: HEAPU8.slice(indices, indices + width * height),
        colours: HEAPU8.slice(colours, colours + 768),
    });
});
// clang-format on

namespace PageDescription {

// Both arrays are copied out of the heap by slice before the callback runs, so the page may keep
// them after the caller's buffers change; the colours are 256 * 3 = 768 bytes.
void tell_page(const std::string& recipe, const char* program, const uint8_t* indices, int width,
               int height, const uint8_t colours[256][3]) {
    const std::string software = std::string(program) + " " + MORVIK_VERSION + " (web page)";
    page_picture_described(recipe.c_str(), software.c_str(), indices, width, height,
                           &colours[0][0]);
}

}  // namespace PageDescription
