#pragma once
// Reading a GIF file back: its comments and global palette, and on request the picture that its
// last frame leaves on the screen (each frame drawn over the ones before, its transparent index
// showing them through, as morvik-render's animations are made). The file is outside input:
// every size is checked before anything is held.
#include <cstdint>
#include <string>
#include <vector>

namespace GifReading {

struct Contents {
    int width = 0, height = 0;  // the logical screen
    int palette_entries = 0;    // of the global palette
    uint8_t palette[256][3] = {};
    std::vector<std::string> comments;
    uint32_t frames = 0;
    std::vector<uint8_t> indices;  // width x height after the last frame, when asked for
};

constexpr int MAX_SIDE = 8192;

// With `with_picture` false the reading stops at the first frame once a comment was seen.
bool read(const std::string& name, bool with_picture, Contents& contents, std::string& why);

}  // namespace GifReading
