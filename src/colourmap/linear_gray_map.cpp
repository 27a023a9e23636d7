#include "colourmap/linear_gray_map.h"

#include "screen/indexed_screen.h"

namespace LinearGrayMap {

namespace {
constexpr PackedColour GRAY_STEP = 1 + 256 + 65536;  // one level on each of red, green and blue
}

void install_palette() {
    for (int16_t k = 0; k < 256; ++k) IndexedScreen::set_palette_entry(k, (k / 4) * GRAY_STEP);
}

// The file keeps all 256 steps of the index, although the screen shows only 64 of them.
void lookup_8bit(int16_t index, int16_t& red, int16_t& green, int16_t& blue) {
    red = index;
    green = index;
    blue = index;
}

}  // namespace LinearGrayMap
