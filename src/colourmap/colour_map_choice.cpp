#include "colourmap/colour_map_choice.h"

#include "colourmap/gamma_map.h"
#include "colourmap/linear_gray_map.h"

namespace ColourMapChoice {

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

}  // namespace ColourMapChoice
