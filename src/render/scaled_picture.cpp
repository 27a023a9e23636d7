/*
 * Each source row is widened once into the output and that finished row is then copied for the
 * rest of its block, so each index is read only once.
 */
#include "render/scaled_picture.h"

#include <algorithm>
#include <cstring>

namespace ScaledPicture {

std::vector<uint8_t> enlarge(const uint8_t* indices, size_t stride, int width, int height,
                             int scale) {
    std::vector<uint8_t> out;
    enlarge_into(out, indices, stride, width, height, scale);
    return out;
}

void enlarge_into(std::vector<uint8_t>& out, const uint8_t* indices, size_t stride, int width,
                  int height, int scale) {
    const auto wide = static_cast<size_t>(width) * static_cast<size_t>(scale);
    const auto scale_count = static_cast<size_t>(scale);
    // Every byte is overwritten below, so leftovers from an earlier call don't matter; 320 x 200
    // at scale 3 gives 960 * 200 * 3 = 576,000 bytes.
    out.resize(wide * static_cast<size_t>(height) * scale_count);
    uint8_t* row = out.data();
    for (int y = 0; y < height; ++y) {
        // A stride above width skips the rest of a wider picture's row.
        const uint8_t* source = indices + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x)
            std::fill_n(row + static_cast<size_t>(x) * scale_count, scale_count, source[x]);
        // The row's other scale - 1 copies repeat the one just made.
        for (size_t copy = 1; copy < scale_count; ++copy) std::memcpy(row + copy * wide, row, wide);
        row += wide * scale_count;
    }
}

}  // namespace ScaledPicture
