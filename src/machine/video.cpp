/*
 * Defines both surfaces zeroed: text mode shown, classic surface painted.
 */
#include "machine/video.h"

namespace Machine {

VideoMemory video{};
SizedSurface sized_surface{};

}  // namespace Machine
