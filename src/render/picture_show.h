#pragma once
// morvik-render --show FILE: a PNG, a TARGA file or a GIF's first frame (a contact sheet too)
// drawn in the terminal with the picture in the terminal of morvik (sixel, kitty, iTerm2 or
// character cells, as the terminal takes them), then the run returns, the cursor on the last row.
// The file's picture is fitted, with its shape kept, into the 320 x 200 surface that morvik shows
// 4:3 and its colours reduced to the surface's 256, so that the same frame encoder draws it.
#include <cstdint>
#include <string>
#include <vector>

namespace PictureShow {

// A picture read from a file: 8-bit red, green and blue, three bytes a pixel, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The picture of a PNG, TARGA (24 or 32 bits, uncompressed) or GIF file (its first frame);
// false with the reason in `problem`. A side beyond 8192 pixels is refused.
bool read_picture(const std::string& name, Picture& picture, std::string& problem);

// The picture fitted into the machine's graphics surface (its shape kept on the 4:3 screen,
// black around it) and its colours reduced to 256 as the surface's palette.
void put_on_surface(const Picture& picture);

// The whole run of morvik-render --show; returns its exit status.
int run(const std::string& name);

}  // namespace PictureShow
