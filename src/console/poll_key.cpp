#include "console/poll_key.h"

#include "machine/host.h"

namespace PollKey {

KeyText check_input() {
    Host::look_at_input();
    KeyText key;
    if (!Machine::take_key(key)) return KeyText{};
    // The next check, the first of the next loop, looks at the input again.
    Machine::set_countdown(1);
    Host::key_handed_over();
    return key;
}

}  // namespace PollKey
