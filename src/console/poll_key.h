#pragma once
// The non-blocking keyboard check. The fast path is a countdown: the host's input (terminal,
// window, redirected standard input, a script) is looked at only every so many calls, so that a
// loop that polls on every pass costs next to nothing while no key waits.
#include "base/key_text.h"
#include "machine/keyboard.h"

namespace PollKey {

// The slow path: lets the host look at its input, then takes the oldest waiting key, if any.
KeyText check_input();

// True while the next keyboard check would only count down: it neither looks at the host's input
// nor takes a key. A loop may make such checks as a plain count (count_quiet_check) in an inner
// loop of its own and call poll_key, which may give the host its turn, only after it.
inline bool next_check_is_quiet() {
    return Machine::keyboard.checks_until_input > 1;
}

inline void count_quiet_check() {
    --Machine::keyboard.checks_until_input;
}

}  // namespace PollKey

inline KeyText poll_key() {
    if (--Machine::keyboard.checks_until_input > 0) [[likely]]
        return KeyText{};
    return PollKey::check_input();
}
