#pragma once
// The studio's settings in morvik's run (Host::studio_settings): the palette shown in place of
// /M's map, the generator and its start, and the tone in which the finished picture is shown
// and saved. At their defaults every call here does exactly what the classic run did.
#include <cstdint>

#include "base/plot_settings.h"
#include "base/studio_settings.h"

namespace StudioColours {

// Takes the studio's palette (where it can be read: else one line on standard error and /M's
// map stays) and generator into the run's settings.
void take(PlotSettings& settings, const StudioSettings& studio);

// Installs the run's palette, and puts the generator at the studio's start where one was given.
void prepare(const PlotSettings& settings, const StudioSettings& studio);

// The palette's 8-bit colours and the entry that shows each index in the studio's tone, from the
// surface as it stands (the entries are the indices themselves in the classic tone).
void colours_and_entries(const PlotSettings& settings, const StudioSettings& studio,
                         uint8_t colours[256][3], uint8_t entries[256]);

// The 8-bit colours that the surface as it stands is saved in.
void file_colours(const PlotSettings& settings, const StudioSettings& studio,
                  uint8_t colours[256][3]);

// Once the painting has ended: shows the picture in the studio's tone, and gives the 8-bit
// colours that its file is written in.
void finish(const PlotSettings& settings, const StudioSettings& studio, uint8_t colours[256][3]);

}  // namespace StudioColours
