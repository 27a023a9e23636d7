/*
 * Sets up the surface, palette, generator and scripted keys from a request, then walks until the
 * scripted key. prepare_surface comes first, because its reset of the keys would undo what
 * paint_steps arranges.
 */
#include "render/batch_painting.h"

#include "colourmap/colour_map_choice.h"
#include "host_headless/scripted_keys.h"
#include "painter/random_walker.h"
#include "painter/walk_generator.h"
#include "screen/indexed_screen.h"

namespace BatchPainting {

void prepare_surface(const RenderOptions::RenderRequest& request) {
    IndexedScreen::set_graphics_mode_of_size(request.width, request.height);
    ColourMapChoice::install_palette(request.palette);
    WalkGenerator::seed(request.settings.generator, request.start);
    ScriptedKeys::reset();
}

void paint_steps(const RenderOptions::RenderRequest& request, const Listeners& listeners) {
    if (request.steps == 0) return;
    // The key and the listeners must be in place before paint is entered, since they act while it
    // runs.
    ScriptedKeys::key_after(request.steps);
    if (listeners.reached != nullptr)
        ScriptedKeys::stop_at(listeners.first_stop, listeners.reached);
    if (listeners.report != nullptr) ScriptedKeys::progress(listeners.interval, listeners.report);
    RandomWalker::paint(request.settings);
}

}  // namespace BatchPainting
