#pragma once
// Colour maps computed from a formula, index 0 black and index 255 white like the classic maps,
// so that a walk reads the same way, from rare to often visited, in colour.
#include <cstdint>
#include <string_view>

namespace FormulaMaps {

// The names, as a help text lists them.
constexpr const char* NAMES = "cubehelix, fire, ice";

// The 8-bit red, green and blue of the map with that name; false when no map has it.
bool colours_named(std::string_view name, uint8_t out[256][3]);

}  // namespace FormulaMaps
