#pragma once
// The batch renderer's progress bar on standard error: shown only when the run is long, redrawn
// in place a few times a second, always within the terminal's width.
#include <cstdint>
#include <string>
#include <vector>

namespace ProgressBar {

// A run of total_steps begins now; total_frames is 0 for a still picture.
void begin(uint64_t total_steps, uint32_t total_frames = 0);
// frames_done of the total frames are written.
void frames_written(uint32_t frames_done);
// steps_done of the total are painted; draws when it is time to.
void report(uint64_t steps_done);
// Removes the bar, if it was drawn.
void erase();

// Where the run stands, for one line of the bar.
struct Snapshot {
    uint64_t steps_done;
    uint64_t total_steps;
    uint32_t frames_done;
    uint32_t total_frames;  // 0: no frames field
    double elapsed_seconds;
};

// One field of the line, and how long it stays when the line is too long for the terminal: the
// field with the lowest `keep` is dropped first.
struct Field {
    std::string text;
    int keep;
};

// The fields of the line, left to right, each but the first with the blanks that lead it:
// "[####----]", " 42%", "  1.3M of 3.0M steps", "  42 of 100 frames", "  5.1M steps/s",
// "  3s left". The time left, the most useful of them in a long run, is kept longest after the
// bar and the percentage; the rate goes first, then the frames, then the steps.
std::vector<Field> fields_of(const Snapshot& snapshot);
// The fields that fit in columns - 1 characters (the last column stays free, where some
// terminals would wrap), in their order, dropping whole fields as `keep` says; empty when not
// even the bar fits.
std::string fit_fields(const std::vector<Field>& fields, int columns);

}  // namespace ProgressBar
