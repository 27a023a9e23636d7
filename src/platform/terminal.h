#pragma once
// The terminal side of the host: raw keyboard input, the text console presented with VT100
// sequences (or as a plain transcript when standard output is not a terminal), and restoring the
// terminal's settings on every way out.
#include <cstddef>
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

// Decodes the keystroke at the start of bytes[0..count): returns how many bytes it takes and
// sets key (left empty for a keystroke that has no code, e.g. an unknown escape sequence).
// Returns 0 when the bytes may be the start of a longer sequence and more_may_come: the caller
// waits for the rest. One escape sequence or one UTF-8 character is one keystroke.
size_t decode_key(const unsigned char* bytes, size_t count, bool more_may_come, KeyText& key);

// Console presentation: the model's changes since the last call, sent as VT100 sequences.
void present_console();
// Transcript events, used when standard output is not a terminal.
void transcript_put(int16_t row, int16_t column, char ch);
void transcript_line_end();
void transcript_cleared();

}  // namespace Terminal
