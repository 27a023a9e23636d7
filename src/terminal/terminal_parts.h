#pragma once
// The terminal's inner parts, for its own files only: the parts of open and restore, which
// terminal.cpp composes (terminal_input.cpp does the input's and terminal_text.cpp the output's;
// the *_in_signal and restore_input calls use only async-signal-safe calls), its one writer and
// the ledger of answers owed.
#include <csignal>
#include <cstddef>
#include <cstdint>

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
// The terminal is the shell's since a stop and not taken again yet: neither its settings nor its
// screen are touched, nor is it read (a flag, no system call).
bool given_back();
// An answer to the device attributes query took (or has been owed) longer than the restore would
// wait for one: frames stop asking, so that none can come after the terminal is given back.
bool answers_come_late();

// The one way bytes go to standard output: all of them, waiting while a non-blocking output is
// full; false when nobody takes them. Only write and poll calls: signal handlers use it.
bool write_all(const char* bytes, size_t count);
// The same, to the terminal's screen only while the program holds it, with stops held back from
// the look to the end of the write: a stop and a continue from outside in between (the job then
// in the background) would otherwise put the bytes over the shell's lines. What is not sent is
// drawn again whole when the terminal is taken again. False when it was not sent.
bool write_while_held(const char* bytes, size_t count);
// Stops (and the continue's handler) held back until release_stops, which puts back the signal
// mask hold_stops returned.
sigset_t hold_stops();
void release_stops(const sigset_t& before);
// The count of answers the terminal owes by now (the picture's frames ask): the restore waits a
// moment for those still owed.
void expect_attribute_replies(uint32_t count);
// The count of device attributes queries sent so far, answered or not.
uint32_t attribute_queries();

}  // namespace Terminal
