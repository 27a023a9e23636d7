#pragma once
// The host layer's lifecycle: what is set up at start, what is restored on every way out, and
// the steady refresh of what the user sees (terminal text, window picture).
#include <cstdint>

namespace Host {

// Detects whether standard input and output are terminals, puts the terminal into raw mode,
// installs the signal handlers that restore it, and selects the key source.
void start();

// The end of the program (normal end, end of redirected input, after a failure report): shows
// the last console text, closes open files and the window, restores the terminal, exits with 0.
[[noreturn]] void end_program();

// Called from the keyboard check's slow path: presents what changed when a frame is due.
void refresh_if_due();
// Presents what changed at once: before a wait, a screen switch or the end.
void refresh_now();

// The graphics surface was switched on or off: open or close the window when one is available.
// Switching back to text also blanks the text console and puts its cursor at row 1, column 1.
void graphics_shown();
void graphics_hidden();

bool stdin_is_terminal();
bool stdout_is_terminal();

// Monotonic time in nanoseconds.
int64_t now_ns();

}  // namespace Host
