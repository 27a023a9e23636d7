#pragma once
// The picture's one digest: SHA-256 of its colour indices row by row from the top, the very
// bytes that a raw file holds, so that sha256sum of a raw file gives it too. The same digest
// whatever the palette, the scale or the file's format.
#include <cstddef>
#include <cstdint>
#include <string>

namespace PictureDigest {

// 64 lower-case hexadecimal digits.
std::string of_indices(const uint8_t* indices, size_t count);

// Of the surface as it is painted now.
std::string of_surface();

}  // namespace PictureDigest
