#pragma once
// The time-lapse as a video, through FFmpeg's libraries, written frame by frame as the walk
// reaches each one: MP4 (H.264 in yuv420p, its index at the front so that it plays while it
// loads), WebM (VP9 in yuv420p) or MKV (FFV1 in 8-bit RGB, lossless: every decoded frame is the
// still picture in the palette's 8-bit colours). Each frame is shown for 1 / fps seconds, so the
// video lasts frames / fps. The file goes through the one atomic file writer: until finish, only
// a temporary file beside the named one exists.
#include <cstdint>
#include <string>

#include "render/render_options.h"

namespace VideoFile {

// The pictures of the video: the surface's width x height, each pixel a block of scale x scale,
// made even for yuv420p (which H.264 stores in blocks of two) by repeating the last column or row.
struct PictureSize {
    int width, height;
    bool padded;
};
PictureSize picture_size(RenderOptions::VideoFormat format, int width, int height, int scale);

// Refuses at once, with one line and status 1, what this FFmpeg cannot write (an encoder that
// its build lacks); then starts the file. colours are the map's 8-bit colours (colours_8bit);
// the recipe goes into the container's comment tag.
void begin(const std::string& name, RenderOptions::VideoFormat format,
           const uint8_t colours[256][3], int width, int height, int scale, uint32_t fps,
           const std::string& recipe);
// Appends the surface as it stands as the next frame.
void add_frame();
// Ends the video and puts the file in place under its name; returns its size in bytes.
uint64_t finish();

}  // namespace VideoFile
