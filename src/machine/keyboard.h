#pragma once
// The machine's keyboard: the buffer of keystrokes waiting to be taken, and the countdown of
// keyboard checks before the host looks at its input again. Plain state: front ends push keys,
// the keyboard check takes them.
#include <cstdint>

#include "base/key_text.h"

namespace Machine {

struct Keyboard {
    static constexpr int CAPACITY = 64;
    KeyText keys[CAPACITY];
    int first;
    int count;
    // Keyboard checks left before the host's input is consulted again: 1 whenever the next check
    // must look at the real input (at start, and after a key was taken). Set through
    // set_countdown, so that the checks are counted.
    int64_t checks_until_input;
    int64_t countdown_length;          // what the countdown was last set to
    uint64_t checks_before_countdown;  // checks made under the earlier countdowns
};

extern Keyboard keyboard;

// Adds a keystroke at the end of the buffer; a full buffer drops it, as a full type-ahead did.
void push_key(KeyText key);
// Takes the oldest waiting key; false when none waits.
bool take_key(KeyText& key);
bool key_waiting();
void discard_keys();

// Sets the countdown of checks before the host's input is looked at again.
void set_countdown(int64_t checks);
// Keyboard checks made since the start of the run: every pass of a polling loop makes one, so a
// painting's step is told by them.
uint64_t checks_made();

// The painter's walk, counted by the keyboard's checks: every step makes one. The painter marks
// where its walk begins and ends; whatever shows or uses the steps painted reads them here.
void walk_began();
void walk_ended();
// The steps of the walk under way, or of the last one up to its end; 0 before the first.
uint64_t steps_walked();

}  // namespace Machine
