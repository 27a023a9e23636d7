#pragma once
// The machine's video memory: the 320 x 200 indices of the graphics mode with their palette of
// 256 entries of 6-bit components, and which mode is shown. Plain state: the screen component
// writes it, the host's front ends read it to present the picture.
#include <cstdint>

namespace Machine {

constexpr int16_t SURFACE_WIDTH = 320;
constexpr int16_t SURFACE_HEIGHT = 200;

struct VideoMemory {
    uint8_t pixels[SURFACE_HEIGHT * SURFACE_WIDTH];  // row by row from the top
    uint8_t palette[256][3];                         // red, green, blue, 0..63
    bool graphics;                                   // false: the text screen is shown
    uint32_t palette_changes;                        // bumped by every palette change
};

extern VideoMemory video;

}  // namespace Machine
