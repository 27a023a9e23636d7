#include "host_headless/scripted_keys.h"

#include <algorithm>

#include "machine/keyboard.h"

namespace ScriptedKeys {

namespace {

// Nothing scripted, or no progress wanted: a chunk so long that it never runs out in practice,
// yet far from overflowing when added to a poll count.
constexpr int64_t ENDLESS_CHUNK = int64_t{1} << 60;

// The key the script returns; any key ends a wait or a painting loop.
constexpr KeyText SCRIPTED_KEY = character_key('k');

// The keyboard counts its checks (Machine::checks_made); the script counts from an origin set
// by key_after. The countdown runs down a chunk that ends at the next check where something
// happens (the key, a progress report, a stop), so the checks between cost only the decrement in
// poll_key.
struct Script {
    uint64_t origin = 0;       // Machine::checks_made() when the script began
    uint64_t key_at = 0;       // check number (from key_after) that returns the key; 0: none
    uint64_t interval = 0;     // progress interval; 0: no reports
    uint64_t next_report = 0;  // check number of the next progress report
    void (*report)(uint64_t) = nullptr;
    uint64_t stop = 0;  // check number of the next stop; 0: none
    uint64_t (*reached)(uint64_t) = nullptr;
};

Script script;

// Sets the chunk that runs up to the next scripted event after the checks made so far.
void start_chunk() {
    const uint64_t made = polls_made();
    uint64_t target = 0;
    if (script.key_at > made) target = script.key_at;
    if (script.interval > 0 && (target == 0 || script.next_report < target))
        target = script.next_report;
    if (script.stop > made && (target == 0 || script.stop < target)) target = script.stop;
    Machine::set_countdown(
        target == 0 ? ENDLESS_CHUNK
                    : static_cast<int64_t>(std::min<uint64_t>(target - made, ENDLESS_CHUNK)));
}

}  // namespace

// The check that brought us here is the last one of the chunk: the countdown stands at 0, so
// polls_made() is exact in the callbacks.
void end_of_chunk() {
    const uint64_t made = polls_made();
    if (script.interval > 0 && made >= script.next_report) {
        script.next_report = made + script.interval;
        if (script.report != nullptr) script.report(made);
    }
    if (script.stop != 0 && made == script.stop) script.stop = script.reached(made);
    if (script.key_at != 0 && made == script.key_at) {
        script.key_at = 0;
        Machine::push_key(SCRIPTED_KEY);
        return;
    }
    start_chunk();
}

void reset() {
    script = Script{};
    script.origin = Machine::checks_made();
    Machine::discard_keys();
    start_chunk();
}

void key_after(uint64_t polls) {
    script.origin = Machine::checks_made();
    script.key_at = polls;
    script.next_report = script.interval;
    script.stop = 0;
    start_chunk();
}

uint64_t polls_made() {
    return Machine::checks_made() - script.origin;
}

void progress(uint64_t interval, void (*report)(uint64_t polls_made)) {
    // Counted from the checks made so far, so that a report can be set up before or after the key.
    script.interval = interval;
    script.report = report;
    script.next_report = polls_made() + interval;
    start_chunk();
}

void stop_at(uint64_t check, uint64_t (*reached)(uint64_t check)) {
    script.stop = check;
    script.reached = reached;
    start_chunk();
}

}  // namespace ScriptedKeys
