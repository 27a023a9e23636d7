#pragma once
// The time-lapse as an animated GIF, written frame by frame as the walk reaches each one, so that
// no frame is held: the global palette is the colour map's 8-bit colours (the colours of the
// TARGA and PNG files), each frame stores only the rectangle that changed since the one before
// (its unchanged pixels as a transparent index that no changed pixel takes), and the animation
// loops forever. The file goes through the one atomic file writer: until
// finish, only a temporary file beside the named one exists.
#include <cstdint>
#include <string>
#include <string_view>

namespace GifAnimation {

// Starts the file: its screen of the width x height pixels of the surface that will be painted,
// each stored as a block of scale x scale, the palette (8-bit colours, a map's colours_8bit) and
// the endless loop, and the comment (the recipe) when there is one.
void begin(const std::string& name, const uint8_t colours[256][3], int width, int height, int scale,
           const std::string& comment = "");
// Appends the surface as it stands as the next frame, shown for delay_hundredths.
void add_frame(uint16_t delay_hundredths);
// Appends the whole surface as the next frame with a palette of its own, `colours`, which its
// pixels show in place of the global palette (for colour cycling and for a tone that follows
// the picture as it grows).
void add_frame_in_colours(uint16_t delay_hundredths, const uint8_t colours[256][3]);
// Ends the animation, after a last comment when there is one, and puts the file in place under
// its name; returns its size in bytes.
uint64_t finish(const std::string& comment = "");

// The smallest rectangle holding every pixel that differs between two surfaces of width x height
// indices; a single pixel at the top left when none does (a frame stores at least one pixel).
struct Rectangle {
    int left, top, width, height;
};
Rectangle changed_rectangle(const uint8_t* before, const uint8_t* after, int width, int height);

// A MORVIK_GIF_ENCODERS value: a count (read_count) of encoder threads from 0 to 16.
bool read_encoder_count(std::string_view text, uint64_t& count);

}  // namespace GifAnimation
