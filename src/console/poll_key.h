#pragma once
// The non-blocking keyboard check. The fast path is a countdown: the host's input (terminal,
// window, redirected standard input, a script) is looked at only every so many calls, so that a
// loop that polls on every pass costs next to nothing while no key waits.
#include "base/key_text.h"
#include "machine/keyboard.h"

namespace PollKey {

// The slow path: lets the host look at its input, then takes the oldest waiting key, if any.
KeyText check_input();

}  // namespace PollKey

inline KeyText poll_key() {
    if (--Machine::keyboard.checks_until_input > 0) [[likely]]
        return KeyText{};
    return PollKey::check_input();
}
