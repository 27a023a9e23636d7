#pragma once
// The non-blocking keyboard check. The fast path is a counter: the real input (terminal, window,
// redirected standard input) is looked at only every so many calls, so that a loop that polls on
// every pass costs next to nothing while no key waits.
#include <cstdint>

struct KeyText {
    uint8_t length;          // 0: no key; 1: a character; 2: NUL and an extended scan code
    unsigned char chars[2];  // the key text
    bool empty() const { return length == 0; }
};

namespace PollKey {

// Calls of poll_key left before the input is consulted again. It is 1 whenever the next call must
// look at the real input: at start, and after a key was returned (the next loop's first poll).
extern int64_t calls_until_check;

// The slow path: looks at the input source, services the display when a frame is due, and sets
// calls_until_check for the next check.
KeyText check_input();

// Where the keys come from: a plain selection made at start by the host.
enum class KeySource : uint8_t {
    TERMINAL,    // raw terminal on standard input (and the window when one is open)
    REDIRECTED,  // standard input is a file or pipe: one byte a poll, waiting for it
    SCRIPTED,    // tests and the batch renderer: a key at a chosen poll, nothing else
    NONE,        // no input at all: never a key
};
void select_source(KeySource source);
KeySource source();

// Keys that arrive from the terminal or the window wait here until poll_key takes them.
void push_key(KeyText key);
// Takes the oldest waiting key, if any (the failure report's wait for a key).
bool take_key(KeyText& key);
// Drops every waiting key.
void discard_waiting_keys();

// SCRIPTED: the poll_key call number `polls` from now (1 = the next call) returns a key, the
// character 'k'; every other call returns the empty text. 0 scripts no key. Calling it again
// replaces the script and counts from then on. Pushed keys are not seen by scripted polls.
void script_key_after(uint64_t polls);
// SCRIPTED: poll_key calls made since script_key_after.
uint64_t scripted_polls_made();
// SCRIPTED: calls report(polls made) about every `interval` polls (the batch renderer's progress);
// report may be null.
void script_progress(uint64_t interval, void (*report)(uint64_t polls_made));

}  // namespace PollKey

inline KeyText poll_key() {
    if (--PollKey::calls_until_check > 0) [[likely]]
        return KeyText{};
    return PollKey::check_input();
}
