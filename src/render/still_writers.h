#pragma once
// The batch renderer's still pictures of the surface: TARGA (the very file morvik saves), 8-bit
// indexed PNG, or the raw 64,000 indices. Each is written through the one atomic file writer.
#include <cstdint>
#include <string>

#include "render/render_options.h"

namespace StillWriters {

// Writes the surface to the named file; returns the file's size in bytes.
uint64_t write_still(const std::string& name, RenderOptions::OutputFormat format, bool gamma_map);

}  // namespace StillWriters
