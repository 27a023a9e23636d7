#include "colourmap/gamma_map.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace GammaMap {
const uint8_t GAMMA_TABLE[256][3] = {};
void install_palette() { NOT_BUILT_YET(); }
void lookup_8bit(int16_t, int16_t&, int16_t&, int16_t&) { NOT_BUILT_YET(); }
}
