#pragma once
// The machine's video memory: the 320 x 200 indices of the graphics mode with their palette of
// 256 entries of 6-bit components, and which mode is shown. Plain state: the screen component
// writes it, the host's front ends read it to present the picture.
#include <cstdint>
#include <vector>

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

// A palette component (0..63) as the 8 bits a screen shows it with, rounded so that 63 is full
// intensity: 63 is 255, 32 is 130. The window, the picture in the terminal and the web page all
// show the palette through it.
constexpr uint8_t shown_component(uint8_t component) {
    return static_cast<uint8_t>((component * 255u + 31u) / 63u);
}

// A surface of another size, which morvik-render paints for its --size: indices row by row from
// the top like the classic surface's, with the same palette. Only batch pictures use it; every
// host shows the classic surface above.
constexpr int16_t SIZED_SURFACE_MIN = 16;
constexpr int16_t SIZED_SURFACE_MAX = 8192;

struct SizedSurface {
    std::vector<uint8_t> storage;  // width x height, owned here; used only through `pixels`
    // Every pixel is read and written through this pointer alone (restrict says so to the
    // compiler), so that a pixel's store cannot change, as far as the compiler knows, the
    // generator's state or the key countdown: the painter keeps them in registers, as it does
    // on the classic surface, whose pixels are a named array.
    uint8_t* __restrict pixels = nullptr;
    int32_t width = 0, height = 0;
    bool in_use = false;  // false: the classic surface is the one painted
};

extern SizedSurface sized_surface;

// The surface being painted, whichever it is, for the writers that read it whole.
struct SurfaceView {
    const uint8_t* pixels;
    int32_t width, height;
};

inline SurfaceView painted_surface() {
    if (sized_surface.in_use)
        return {sized_surface.pixels, sized_surface.width, sized_surface.height};
    return {video.pixels, SURFACE_WIDTH, SURFACE_HEIGHT};
}

}  // namespace Machine
