/*
 * Settles which palette a run uses and turns the finished surface into the colours its file is
 * saved in. The choice made by take is held in two places, the flag settings.studio_palette and
 * the file-wide studio_map, and the other functions read the map only when the flag is set. So
 * take must run before them, and a later take with another palette replaces the map for all of
 * them.
 */
#include "driver/studio_colours.h"

#include <cstring>
#include <string>

#include "base/printable_text.h"
#include "colourmap/colour_map_choice.h"
#include "colourmap/tone_map.h"
#include "machine/video.h"
#include "machine/warnings.h"
#include "painter/walk_generator.h"

namespace StudioColours {

namespace {

// The studio's palette, read once by take.
ColourMapChoice::ColourMap studio_map;

}  // namespace

void take(PlotSettings& settings, const StudioSettings& studio) {
    settings.generator = studio.generator;
    // Cleared before the early return, so an empty name and a palette that cannot be read both
    // leave the run on gamma_map.
    settings.studio_palette = false;
    if (studio.palette.empty()) return;
    std::string why;
    if (ColourMapChoice::read_named(studio.palette, studio_map, why) ==
        ColourMapChoice::PaletteReading::FOUND) {
        settings.studio_palette = true;
        return;
    }
    Machine::warn(
        "MORVIK_PALETTE=\"%s\" is not a palette (gamma, linear, cubehelix, fire, ice or "
        "a GIMP palette file): %s; using the map of /M",
        printable_text(studio.palette).c_str(), printable_text(why).c_str());
}

void prepare(const PlotSettings& settings, const StudioSettings& studio) {
    if (settings.studio_palette)
        ColourMapChoice::install_palette(studio_map);
    else
        ColourMapChoice::install_palette(settings.gamma_map);
    // A given start seeds whichever generator is chosen, CLASSIC included. Without one, CLASSIC is
    // left unseeded here, while the others begin at their own default_start.
    if (studio.start_given)
        WalkGenerator::seed(settings.generator, studio.start);
    else if (settings.generator != WalkGeneratorKind::CLASSIC)
        WalkGenerator::seed(settings.generator, WalkGenerator::default_start(settings.generator));
}

void colours_and_entries(const PlotSettings& settings, const StudioSettings& studio,
                         uint8_t colours[256][3], uint8_t entries[256]) {
    if (settings.studio_palette)
        ColourMapChoice::colours_8bit(studio_map, colours);
    else
        ColourMapChoice::colours_8bit(settings.gamma_map, colours);
    const Machine::SurfaceView surface = Machine::painted_surface();
    // The entries are worked out from the pixels, so a call made before painting ends can give
    // other entries than one made after it. Both factors are widened first, so the product is
    // formed in size_t.
    ToneMap::entries_of_pixels(
        studio.tone, surface.pixels,
        static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height), entries);
}

void file_colours(const PlotSettings& settings, const StudioSettings& studio,
                  uint8_t colours[256][3]) {
    uint8_t mapped[256][3], entries[256];
    colours_and_entries(settings, studio, mapped, entries);
    ToneMap::colours_through(entries, mapped, colours);
}

void finish(const PlotSettings& settings, const StudioSettings& studio, uint8_t colours[256][3]) {
    uint8_t mapped[256][3], entries[256];
    colours_and_entries(settings, studio, mapped, entries);
    ToneMap::colours_through(entries, mapped, colours);
    // The same entries serve the file and the screen, which keeps the two in step; in the classic
    // tone the palette from prepare stays installed.
    if (studio.tone != PictureTone::CLASSIC) ToneMap::install_toned_palette(entries);
}

}  // namespace StudioColours
