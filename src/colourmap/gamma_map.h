#pragma once
// The default colour map: a slightly tinted, gamma-corrected gray ramp.
#include <cstdint>

namespace GammaMap {

extern const uint8_t GAMMA_TABLE[256][3];  // red, green, blue, 0..63

void install_palette();
void lookup_8bit(int16_t index, int16_t& red, int16_t& green, int16_t& blue);

}  // namespace GammaMap
