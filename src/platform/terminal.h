#pragma once
// The terminal side of the host: raw keyboard input, the text console presented with VT100
// sequences (or as a plain transcript when standard output is not a terminal), and restoring the
// terminal's settings on every way out.
#include <cstdint>

#include "console/poll_key.h"

namespace Terminal {

// Saves the terminal settings and switches to raw, unechoed input when standard input is a
// terminal; installs handlers that restore the terminal on SIGTERM, SIGHUP, SIGINT and crashes.
void open();
// Puts the terminal back as it was found: settings, scroll region, cursor. Safe to call twice.
void restore();

// Reads whatever keys wait on a terminal without blocking and pushes them to PollKey.
void read_waiting_keys();
// Redirected standard input: waits for one byte; false at the end of the input.
bool read_byte(unsigned char& byte);
// Discards every key waiting on the terminal.
void discard_waiting_keys();
// Waits for one key on the terminal (the failure report's prompt).
void wait_for_key();

// Console presentation: the model's changes since the last call, sent as VT100 sequences.
void present_console();
// Transcript events, used when standard output is not a terminal.
void transcript_put(int16_t row, int16_t column, char ch);
void transcript_line_end();
void transcript_cleared();

}  // namespace Terminal
