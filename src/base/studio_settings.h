#pragma once
// The studio's settings beyond the classic options: the palette, the tone, the generator and its
// start. morvik-render takes them as options, morvik from its environment (MORVIK_PALETTE,
// MORVIK_TONE, MORVIK_GENERATOR, MORVIK_START); left at their defaults they change no byte of
// any screen or file.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/plot_settings.h"

// How the picture's indices are shown through the palette when a file is written (see
// colourmap/tone_map.h for the rules).
enum class PictureTone : uint8_t { CLASSIC, EQUALIZE, STRETCH };

// "classic", "equalize" or "stretch".
const char* tone_name(PictureTone tone);
bool tone_named(std::string_view name, PictureTone& tone);

// "classic" or "long".
const char* generator_name(WalkGeneratorKind kind);
bool generator_named(std::string_view name, WalkGeneratorKind& kind);

// A start: a count (read_count), any 64-bit value; no sign but +, no blanks.
bool start_named(std::string_view text, uint64_t& start);

struct StudioSettings {
    std::string palette;  // a palette's name or a GIMP palette file; empty: /M's map
    PictureTone tone = PictureTone::CLASSIC;
    WalkGeneratorKind generator = WalkGeneratorKind::CLASSIC;
    bool start_given = false;  // else the generator's own start
    uint64_t start = 0;
};
