#pragma once
// The parts of the terminal's open and restore, for the terminal's own files only: terminal.cpp
// composes them, terminal_input.cpp does the input's and terminal_text.cpp the output's. The
// *_in_signal and restore_input calls use only async-signal-safe calls.

namespace Terminal {

void open_input();
void restore_input();
void open_output();
void restore_output();
void restore_output_in_signal();
// A stop: the terminal as it was found, for the time being. A continue: everything is shown again.
void suspend_output_in_signal();
void resume_output_in_signal();
void resume_input();
// The terminal's size may have changed (SIGWINCH).
void size_changed_in_signal();

}  // namespace Terminal
