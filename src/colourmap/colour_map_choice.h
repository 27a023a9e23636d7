#pragma once
// The one place where the run's `gamma_map` flag chooses between the two colour maps.
#include <cstdint>

namespace ColourMapChoice {

// GammaMap's palette when gamma_map is true, LinearGrayMap's otherwise.
void install_palette(bool gamma_map);

// The 8-bit red, green and blue of every index through the chosen map's lookup_8bit: the
// colours the saved files hold.
void colours_8bit(bool gamma_map, uint8_t out[256][3]);

}  // namespace ColourMapChoice
