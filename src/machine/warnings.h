#pragma once
// Warnings about the run's own settings (a bad MORVIK_* value, a console font that cannot be
// read): each is one line on standard error when it is found, and the interactive host shows
// them all again once the terminal is restored, since the text screen covers the first ones.
// While the text screen is on the terminal that standard error writes to, a warning is only
// kept: written there, it would stand over the screen's rows.
#include <string>
#include <vector>

namespace Machine {

// Writes the program's name, ": " and the text as one line on standard error and keeps the text;
// printf-style.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The texts warned about so far, oldest first, without the program's name.
const std::vector<std::string>& warnings();
// From now on warnings are kept and not written (the host writes them all at the end).
void hold_warnings();
// For a run that a signal ends, which has no closing block: the held warnings written to
// standard error with write(2) alone, as a signal handler may. Nothing when none is held.
void write_held_warnings_in_signal();

}  // namespace Machine
