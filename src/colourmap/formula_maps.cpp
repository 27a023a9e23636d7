#include "colourmap/formula_maps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace FormulaMaps {

namespace {

struct Rgb {
    double red, green, blue;  // 0..1, clamped when stored
};

uint8_t eight_bit(double value) {
    return static_cast<uint8_t>(std::floor(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5));
}

// D. A. Green's cubehelix (Bulletin of the Astronomical Society of India, 2011): a helix around
// the gray diagonal of the colour cube whose brightness rises evenly, so that it prints in gray
// as a plain ramp. Start colour 0.5, -1.5 rotations, hue 1, gamma 1.
Rgb cubehelix(double level) {
    constexpr double START = 0.5, ROTATIONS = -1.5, HUE = 1.0;
    const double angle = 2.0 * std::numbers::pi * (START / 3.0 + ROTATIONS * level);
    const double amplitude = HUE * level * (1.0 - level) / 2.0;
    const double c = std::cos(angle), s = std::sin(angle);
    return {level + amplitude * (-0.14861 * c + 1.78277 * s),
            level + amplitude * (-0.29227 * c - 0.90649 * s), level + amplitude * (1.97294 * c)};
}

// Black, red, yellow, white: each component climbs in its own third of the ramp.
Rgb fire(double level) {
    return {3.0 * level, 3.0 * level - 1.0, 3.0 * level - 2.0};
}

// The cool counterpart: black, blue, cyan, white.
Rgb ice(double level) {
    return {3.0 * level - 2.0, 3.0 * level - 1.0, 3.0 * level};
}

template <typename Formula>
void fill(Formula formula, uint8_t out[256][3]) {
    for (int k = 0; k < 256; ++k) {
        const Rgb colour = formula(k / 255.0);
        out[k][0] = eight_bit(colour.red);
        out[k][1] = eight_bit(colour.green);
        out[k][2] = eight_bit(colour.blue);
    }
}

}  // namespace

bool colours_named(std::string_view name, uint8_t out[256][3]) {
    if (name == "cubehelix")
        fill(cubehelix, out);
    else if (name == "fire")
        fill(fire, out);
    else if (name == "ice")
        fill(ice, out);
    else
        return false;
    return true;
}

}  // namespace FormulaMaps
