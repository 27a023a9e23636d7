#include "render/render_run.h"

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "colourmap/colour_map_choice.h"
#include "host_headless/scripted_keys.h"
#include "machine/host.h"
#include "painter/random_walker.h"
#include "render/batch_failure.h"
#include "render/progress_bar.h"
#include "render/render_options.h"
#include "render/still_writers.h"
#include "screen/indexed_screen.h"

namespace RenderRun {

namespace {

using RenderOptions::RenderRequest;

int64_t clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keyboard checks between progress reports: enough that the report costs nothing, few enough
// that the slow line and box types still update the bar a few times a second.
uint64_t progress_interval(int16_t picture_type) {
    return picture_type <= PSET_SCALED ? uint64_t{1} << 22 : uint64_t{1} << 18;
}

// The surface, the palette and the scripted key exactly as morvik sets them up before painting;
// the key arrives at check number `steps`, and every step checks once.
void paint_steps(const RenderRequest& request, bool show_progress) {
    IndexedScreen::set_graphics_mode();
    ColourMapChoice::install_palette(request.settings.gamma_map);
    ScriptedKeys::reset();
    // paint always makes at least one step before it polls, so zero steps means not calling it.
    if (request.steps == 0) return;
    ScriptedKeys::key_after(request.steps);
    ProgressBar::begin(request.steps);
    if (show_progress)
        ScriptedKeys::progress(progress_interval(request.settings.picture_type),
                               ProgressBar::report);
    RandomWalker::paint(request.settings);
    ProgressBar::erase();
}

void print_stats(uint64_t steps, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(steps) / seconds : 0.0;
    std::printf("%" PRIu64 " steps in %.3f s: %.0f steps per second\n", steps, seconds, rate);
}

}  // namespace

int run(int argc, char** argv) {
    Host::start();
    BatchFailure::select("morvik-render");
    const RenderRequest request = RenderOptions::read_arguments(argc, argv);
    const bool show_progress = !request.quiet && isatty(STDERR_FILENO) == 1;

    const int64_t start_ns = clock_ns();
    paint_steps(request, show_progress);
    const double seconds = static_cast<double>(clock_ns() - start_ns) / 1e9;

    StillWriters::write_still(request.output, request.format, request.settings.gamma_map);
    if (request.stats) print_stats(request.steps, seconds);
    return 0;
}

}  // namespace RenderRun
