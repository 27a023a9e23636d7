#pragma once
// The batch renderer's still pictures of the surface: TARGA (the very file morvik saves), 8-bit
// indexed PNG (scaled if asked), or the raw 64,000 indices. Each is written through the one atomic
// file writer.
#include <cstdint>
#include <string>

#include "render/render_options.h"

namespace StillWriters {

// Writes the surface to the named file in the given 8-bit colours (a map's colours_8bit), which
// a PNG file carries as its palette, a PNG with each pixel as a scale x scale block (TARGA and
// raw files are always the surface as it is); returns the file's size in bytes. A PNG carries
// the recipe (render/recipe.h), the program that wrote it and the surface's digest as text;
// TARGA and raw files are the pictures alone.
uint64_t write_still(const std::string& name, RenderOptions::OutputFormat format,
                     const uint8_t colours[256][3], int scale, const std::string& recipe);

}  // namespace StillWriters
