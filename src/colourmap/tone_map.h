#pragma once
// How a picture's colour indices are shown through the palette when a file is written: as they
// are (classic), stretched so that the lowest and highest painted index present take the
// palette's ends, or equalised so that each painted index takes the place of its share of the
// painted pixels. Only the colours change: the indices, the raw dump and the picture's digest stay
// the painter's. Index 0, the ground that the walk never painted, keeps its own colour in every
// tone and takes no part in the others' rules: most of a young or sparse picture is ground, and
// counted in, it would crowd every painted index towards the palette's bright end.
#include <cstddef>
#include <cstdint>

#include "base/studio_settings.h"

namespace ToneMap {

using Tone = PictureTone;

// The palette entry that shows each index, from how many pixels hold each index (counts[i]):
// - classic: i itself;
// - stretch: for the lowest and highest painted index present, lo and hi (1 <= lo < hi),
//   1 + round(254 x (i - lo) / (hi - lo)), halves up, so lo shows as entry 1 and hi as 255;
//   indices below lo show as 1, above hi as 255;
// - equalize: with c(i) the painted pixels of index 1 to i, n = c(255) and c_lo = c(lo),
//   1 + round(254 x (c(i) - c_lo) / (n - c_lo)), halves up, and 1 for the indices below lo
//   (the cumulative share of each index, measured from the lowest one present);
// and always 0 for index 0. With fewer than two painted indices present there is nothing to
// spread, and every tone shows i itself.
void entries_of(Tone tone, const uint64_t counts[256], uint8_t entries[256]);

// The same entries from the pixels themselves (count of them).
void entries_of_pixels(Tone tone, const uint8_t* pixels, size_t count, uint8_t entries[256]);

// The colour that each index shows through its entry: colours[entries[i]] for index i.
void colours_through(const uint8_t entries[256], const uint8_t colours[256][3],
                     uint8_t out[256][3]);

// The colours that each index of `pixels` shows in `tone`: colours[entry of i] for index i.
void toned_colours(Tone tone, const uint8_t* pixels, size_t count, const uint8_t colours[256][3],
                   uint8_t out[256][3]);

// The palette turned by `turn` entries (0 to 255) for colour cycling: entry i shows what entry
// (i + turn) mod 256 held, but for entry 0, the ground's, which keeps its own colour.
void turned_palette(const uint8_t colours[256][3], int turn, uint8_t out[256][3]);

// Shows the surface on screen in its tone: each palette entry takes the colour of the entry it
// maps to, from the palette as installed.
void install_toned_palette(const uint8_t entries[256]);

}  // namespace ToneMap
