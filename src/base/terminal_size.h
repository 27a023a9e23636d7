#pragma once
// The size of the terminal on standard output, as the terminal reports it and the picture in the
// terminal is fitted to it.

// In cells, and in pixels where the terminal tells them (0 otherwise).
struct TerminalSize {
    int columns = 80;
    int rows = 25;
    int width_px = 0;
    int height_px = 0;
};
