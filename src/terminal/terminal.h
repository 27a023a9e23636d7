#pragma once
// The terminal side of the host: raw keyboard input, the text console presented with VT100
// sequences (or as a plain transcript when standard output is not a terminal), and restoring the
// terminal's settings on every way out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/key_text.h"
#include "base/terminal_size.h"

namespace Terminal {

// Saves the terminal settings and switches to raw, unechoed input when standard input is a
// terminal; installs handlers that restore the terminal on SIGTERM, SIGHUP, SIGINT and crashes.
void open();
// Puts the terminal back as it was found: settings, scroll region, cursor. Safe to call twice.
// Nothing is sent while the terminal is given back to the shell.
void restore();
// Whether the terminal is the program's to draw on and read from. A stop gives it back to the
// shell; it is taken again (raw input, the whole screen drawn again) only once the program is in
// the terminal's foreground: at the continue, or at a later call (once a frame, by the callers)
// when the continue came while the shell kept the foreground (bg, kill -CONT).
bool held();

// Reads whatever keys wait on a terminal without blocking and pushes them to Machine::keyboard.
void read_waiting_keys();
// Redirected standard input: waits for one byte; false at the end of the input.
bool read_byte(unsigned char& byte);
// Discards every key waiting on the terminal and in Machine::keyboard.
void discard_waiting_keys();
// True when keys are read from a terminal in raw mode.
bool reads_keys();
// True when bytes that may start a keystroke wait to be decoded.
bool bytes_pending();
// True once the terminal on standard input has hung up (seen by a read or a wait).
bool hung_up();
// Waits until standard input can be read or the time (negative: no limit) passed. HUNG_UP: the
// terminal hung up (hung_up() is true from then on).
enum class InputWait : uint8_t { READABLE, TIMED_OUT, GONE, HUNG_UP };
InputWait wait_for_input(int64_t timeout_ns);

// Decodes the keystroke at the start of bytes[0..count): returns how many bytes it takes and
// sets key (left empty for a keystroke that has no code, e.g. an unknown escape sequence).
// Returns 0 when the bytes may be the start of a longer sequence and more_may_come: the caller
// waits for the rest. One escape sequence or one UTF-8 character is one keystroke.
size_t decode_key(const unsigned char* bytes, size_t count, bool more_may_come, KeyText& key);

// The terminal's answer to the primary device attributes query (ESC [ c): ESC [ ? Ps ; ... c.
// Returns its length when bytes begin with a whole one, else 0; lists_sixel tells whether one of
// its parameters is 4 (sixel graphics). decode_key drops such an answer like any reply.
size_t attributes_reply(const unsigned char* bytes, size_t count, bool& lists_sixel);

// Asks the terminal for its primary device attributes and waits up to timeout_ns for the answer;
// keys typed meanwhile are kept. An answer that comes later is still counted when it arrives.
void ask_device_attributes(int64_t timeout_ns);
// How many device attribute answers arrived so far, and whether one of them listed sixels.
uint32_t attribute_replies();
bool sixel_listed();
// The terminal's answer to the graphics attributes query for its sixel colour registers:
// ESC [ ? 1 ; 0 ; count S. Returns its length when bytes begin with a whole answer of that form,
// else 0; registers is the count when the status is 0 (success), else 0. decode_key drops it.
size_t colour_registers_reply(const unsigned char* bytes, size_t count, int& registers);
// Asks a terminal that listed sixels how many colour registers it offers, and waits like
// ask_device_attributes (the question ends with that query, so that one that does not know it
// still answers). colour_registers: the count it told, 0 when it told none.
void ask_colour_registers(int64_t timeout_ns);
int colour_registers();

// The picture's frames. The terminal's size now; the picture sends its frames through the
// terminal, which writes each whole and, where the terminal answered the attributes query,
// follows each with that query: the restore waits a moment for an answer still owed, so that
// none lands in the shell's input.
TerminalSize size();
// A picture opens: its frames are confirmed when the terminal has answered the query so far.
void begin_frames();
// Whether the terminal has taken the last frame: every byte written is gone, and its answer
// came (or a second passed, and it is taken as lost).
bool frame_may_go();
// Writes the frame in one go, the query appended to it when frames are confirmed.
void send_frame(std::string& frame);
// Writes bytes that are no frame (the picture's erasure) in one go.
void send(const std::string& bytes);

// Presents the text screen (Machine::text): its changes since the last call as VT100
// sequences, and while the graphics surface is shown the text over the picture
// (Machine::text_over_picture) on its rows; or what was written since then as a plain transcript
// when standard output is not a terminal.
void present_console();
// The transcript replays the machine's text journal, which is kept for it (open tells whether it
// is made); the journal's events numbered below text_events_taken() are transcribed.
bool transcribes();
uint64_t text_events_taken();
// The picture in the terminal draws kitty images: the restore deletes them, on signals too.
void note_kitty_images();
// Counts the times the screen was cleared under the graphics surface (at the switch, after a
// stop): the picture is then drawn again whole.
uint32_t screen_clears_under_graphics();

}  // namespace Terminal
