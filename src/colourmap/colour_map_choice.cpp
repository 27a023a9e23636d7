/*
 * Passes a request for the screen palette or for 8-bit colours to the map that a flag or a
 * ColourMap selects. The ColourMap overloads forward both classic kinds to the flag overloads and
 * handle own colours here, reduced to six bits for the screen and unchanged for the 8-bit table.
 */
#include "colourmap/colour_map_choice.h"

#include <cstring>

#include "colourmap/gamma_map.h"
#include "colourmap/linear_gray_map.h"
#include "screen/indexed_screen.h"

namespace ColourMapChoice {

namespace {

// The 6-bit component nearest to an 8-bit one: c8 x 63 / 255, rounded.
PackedColour six_bit(uint8_t component) {
    // Adding 127, half the divisor, makes the integer division round: 128 gives 8191 / 255 = 32,
    // and 255 gives 63.
    return (component * 63 + 127) / 255;
}

}  // namespace

void install_palette(bool gamma_map) {
    if (gamma_map)
        GammaMap::install_palette();
    else
        LinearGrayMap::install_palette();
}

void colours_8bit(bool gamma_map, uint8_t out[256][3]) {
    for (int16_t k = 0; k < 256; ++k) {
        int16_t red = 0, green = 0, blue = 0;
        if (gamma_map)
            GammaMap::lookup_8bit(k, red, green, blue);
        else
            LinearGrayMap::lookup_8bit(k, red, green, blue);
        out[k][0] = static_cast<uint8_t>(red);
        out[k][1] = static_cast<uint8_t>(green);
        out[k][2] = static_cast<uint8_t>(blue);
    }
}

void install_palette(const ColourMap& map) {
    if (map.kind != ColourMap::OWN_COLOURS) {
        install_palette(map.kind == ColourMap::GAMMA);
        return;
    }
    for (int16_t k = 0; k < 256; ++k) {
        const uint8_t* colour = map.own[k];
        // Red sits in the lowest byte, then green, then blue: 255, 128, 0 packs to 63 + 256 * 32 =
        // 8255.
        IndexedScreen::set_palette_entry(
            k, six_bit(colour[0]) + 256 * six_bit(colour[1]) + 65536 * six_bit(colour[2]));
    }
}

void colours_8bit(const ColourMap& map, uint8_t out[256][3]) {
    if (map.kind != ColourMap::OWN_COLOURS) {
        colours_8bit(map.kind == ColourMap::GAMMA, out);
        return;
    }
    // The size comes from map.own because out, as a parameter, is only a pointer.
    std::memcpy(out, map.own, sizeof map.own);
}

}  // namespace ColourMapChoice
