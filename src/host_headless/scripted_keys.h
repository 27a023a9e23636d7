#pragma once
// The headless host's key source: a key at exactly the N-th keyboard check, nothing else. The
// batch renderer paints exactly N steps with it, and the tests drive the loops with it.
#include <cstdint>

namespace ScriptedKeys {

// Nothing scripted (no key will come), no progress reports, the keyboard emptied.
void reset();
// The keyboard check number `polls` from now (1 = the next one) returns a key, the character
// 'k'; every other check returns the empty text. 0 scripts no key. Calling it again replaces
// the script (the stop of stop_at too) and counts from then on.
void key_after(uint64_t polls);
// Keyboard checks made since key_after.
uint64_t polls_made();
// Calls report(polls made) about every `interval` checks (the batch renderer's progress);
// report may be null.
void progress(uint64_t interval, void (*report)(uint64_t polls_made));
// Calls reached(check) when exactly `check` keyboard checks have been made since key_after (the
// batch renderer's frames: a painter checks once a step, after the step's drawing, so the surface
// then shows exactly that many steps). reached returns the next such check, later than this one,
// or 0 for none. At one check the progress report comes first, then reached, then the key.
void stop_at(uint64_t check, uint64_t (*reached)(uint64_t check));

// For the headless host: the countdown ran out (the end of a chunk).
void end_of_chunk();

}  // namespace ScriptedKeys
