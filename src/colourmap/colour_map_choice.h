#pragma once
// The one place where a colour map is chosen: morvik's `gamma_map` flag between the two classic
// maps, and morvik-render's ColourMap, which may also be 256 colours of its own.
#include <cstdint>
#include <string>

namespace ColourMapChoice {

// GammaMap's palette when gamma_map is true, LinearGrayMap's otherwise.
void install_palette(bool gamma_map);

// The 8-bit red, green and blue of every index through the chosen map's lookup_8bit: the
// colours the saved files hold.
void colours_8bit(bool gamma_map, uint8_t out[256][3]);

// A map of morvik-render's: one of the classic two, or 256 colours of its own (computed from a
// formula or read from a palette file), given as the 8-bit colours the files hold.
struct ColourMap {
    enum Kind : uint8_t { GAMMA, LINEAR, OWN_COLOURS };
    Kind kind = GAMMA;
    uint8_t own[256][3] = {};  // red, green, blue of OWN_COLOURS
};

// The classic maps through their own operations; own colours as the nearest 6-bit components.
void install_palette(const ColourMap& map);
void colours_8bit(const ColourMap& map, uint8_t out[256][3]);

// A map by its name, as --palette and MORVIK_PALETTE take it: gamma, linear, a formula's name,
// or else a GIMP palette file. Anything but FOUND leaves the reason in `why`.
enum class PaletteReading : uint8_t { FOUND, UNREADABLE, BAD_FILE };
PaletteReading read_named(const std::string& name, ColourMap& map, std::string& why);

}  // namespace ColourMapChoice
