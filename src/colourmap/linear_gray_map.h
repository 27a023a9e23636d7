#pragma once
// The linear gray map: four consecutive indices share one of the 64 gray levels on screen; the
// saved file keeps the index itself.
#include <cstdint>

namespace LinearGrayMap {

void install_palette();
void lookup_8bit(int16_t index, int16_t& red, int16_t& green, int16_t& blue);

}  // namespace LinearGrayMap
