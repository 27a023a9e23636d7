#pragma once
// Pictures made larger for viewers and web pages: each index becomes a block of scale x scale
// copies of itself (nearest neighbour), so indices, palette and exactness stay as they were.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ScaledPicture {

// The width x height indices that start at `indices` (rows `stride` indices apart), each
// repeated as a scale x scale block: (width x scale) x (height x scale) indices, row by row.
std::vector<uint8_t> enlarge(const uint8_t* indices, size_t stride, int width, int height,
                             int scale);
// The same into `out`, whose memory is kept from call to call.
void enlarge_into(std::vector<uint8_t>& out, const uint8_t* indices, size_t stride, int width,
                  int height, int scale);

}  // namespace ScaledPicture
