#include "console/poll_key.h"

#include <algorithm>

#include "platform/host.h"
#include "platform/terminal.h"

namespace PollKey {

int64_t calls_until_check = 1;

namespace {

// Nothing scripted, or no progress wanted: a chunk so long that it never runs out in practice,
// yet far from overflowing when added to a poll count.
constexpr int64_t ENDLESS_CHUNK = int64_t{1} << 60;

// The key the scripted source returns; any key ends a wait or a painting loop.
constexpr KeyText SCRIPTED_KEY{1, {'k', 0}};

// Keys pushed by the terminal reader or the window, waiting for poll_key.
struct KeyQueue {
    static constexpr int CAPACITY = 64;
    KeyText keys[CAPACITY];
    int first = 0;
    int count = 0;
};

// The scripted source counts polls exactly: the counter runs down a chunk that ends at the next
// poll where something happens (the key, a progress report), so the polls between cost only the
// decrement in poll_key.
struct Script {
    uint64_t chunk_start = 0;  // polls made before the current chunk
    int64_t chunk_length = 1;  // what calls_until_check was set to when the chunk began
    uint64_t key_at = 0;       // poll number (from script_key_after) that returns the key; 0: none
    uint64_t interval = 0;     // progress interval; 0: no reports
    uint64_t next_report = 0;  // poll number of the next progress report
    void (*report)(uint64_t) = nullptr;
};

// The live sources look at the clock once per chunk; the chunk adapts so that this happens
// roughly every CHECK_PERIOD_NS whatever one pass of the polling loop costs.
struct Pacing {
    int64_t chunk = 256;           // polls between clock readings in a running loop
    int64_t chunk_began_ns = 0;    // clock when the current chunk began
    int64_t last_terminal_ns = 0;  // clock at the previous terminal read
    bool forced = true;            // this check was forced (first poll of a loop)
};

constexpr int64_t CHECK_PERIOD_NS = 250'000;
constexpr int64_t TERMINAL_PERIOD_NS = 1'000'000;
constexpr int64_t MAX_CHUNK = int64_t{1} << 22;

KeySource current_source = KeySource::NONE;
KeyQueue queue;
Script script;
Pacing pacing;

bool pop_key(KeyText& key) {
    if (queue.count == 0) return false;
    key = queue.keys[queue.first];
    queue.first = (queue.first + 1) % KeyQueue::CAPACITY;
    --queue.count;
    return true;
}

// A key is being returned: the next poll (the first of the next loop) looks at the input again.
KeyText hand_over(KeyText key) {
    calls_until_check = 1;
    pacing.forced = true;
    script.chunk_length = 1;
    return key;
}

// Sets the chunk that runs up to the next scripted event after the polls made so far.
void start_script_chunk() {
    const uint64_t made = script.chunk_start;
    uint64_t target = 0;
    if (script.key_at > made) target = script.key_at;
    if (script.interval > 0 && (target == 0 || script.next_report < target))
        target = script.next_report;
    script.chunk_length =
        target == 0 ? ENDLESS_CHUNK
                    : static_cast<int64_t>(std::min<uint64_t>(target - made, ENDLESS_CHUNK));
    calls_until_check = script.chunk_length;
}

KeyText check_scripted() {
    // The poll that brought us here is the last one of the chunk.
    script.chunk_start += static_cast<uint64_t>(script.chunk_length);
    const uint64_t made = script.chunk_start;
    if (script.interval > 0 && made >= script.next_report) {
        script.next_report = made + script.interval;
        if (script.report != nullptr) script.report(made);
    }
    if (script.key_at != 0 && made == script.key_at) {
        script.key_at = 0;
        return hand_over(SCRIPTED_KEY);
    }
    start_script_chunk();
    return KeyText{};
}

// Adapts the chunk to the time the polls of the last one took, aiming at CHECK_PERIOD_NS: it
// grows at most twofold a check, so that one fast measurement does not overshoot, and shrinks
// at once in proportion when the passes turned slow (a new loop with costlier passes).
void adapt_chunk(int64_t now) {
    if (!pacing.forced) {
        const int64_t elapsed = now - pacing.chunk_began_ns;
        int64_t next = pacing.chunk;
        if (elapsed < CHECK_PERIOD_NS / 2)
            next = pacing.chunk * 2;
        else if (elapsed > CHECK_PERIOD_NS * 2)
            next = pacing.chunk * CHECK_PERIOD_NS / elapsed;
        pacing.chunk = std::clamp<int64_t>(next, 1, MAX_CHUNK);
    }
    pacing.forced = false;
    calls_until_check = pacing.chunk;
}

KeyText check_live() {
    const int64_t now = Host::now_ns();
    const bool read_terminal = pacing.forced || now - pacing.last_terminal_ns >= TERMINAL_PERIOD_NS;
    adapt_chunk(now);
    if (current_source == KeySource::TERMINAL && read_terminal) {
        pacing.last_terminal_ns = now;
        Terminal::read_waiting_keys();
    }
    Host::refresh_if_due();
    // The next chunk is timed from here: a frame just drawn is not the loop's cost.
    pacing.chunk_began_ns = Host::now_ns();
    KeyText key;
    if (pop_key(key)) return hand_over(key);
    return KeyText{};
}

KeyText check_redirected() {
    // Every poll is a blocking read of one byte: show the user everything before waiting.
    calls_until_check = 1;
    KeyText key;
    if (pop_key(key)) return hand_over(key);
    Host::refresh_now();
    unsigned char byte = 0;
    if (!Terminal::read_byte(byte)) Host::end_program();
    return hand_over(KeyText{1, {byte, 0}});
}

}  // namespace

KeyText check_input() {
    switch (current_source) {
        case KeySource::SCRIPTED:
            return check_scripted();
        case KeySource::REDIRECTED:
            return check_redirected();
        case KeySource::TERMINAL:
        case KeySource::NONE:
            break;
    }
    return check_live();
}

void select_source(KeySource source) {
    current_source = source;
    queue = KeyQueue{};
    script = Script{};
    pacing = Pacing{};
    calls_until_check = 1;
    if (source == KeySource::SCRIPTED) start_script_chunk();
}

KeySource source() {
    return current_source;
}

void push_key(KeyText key) {
    if (key.empty() || queue.count == KeyQueue::CAPACITY) return;
    queue.keys[(queue.first + queue.count) % KeyQueue::CAPACITY] = key;
    ++queue.count;
    // A key waits: the next poll takes it.
    if (current_source != KeySource::SCRIPTED) calls_until_check = 1;
}

bool take_key(KeyText& key) {
    return pop_key(key);
}

void discard_waiting_keys() {
    queue = KeyQueue{};
}

void script_key_after(uint64_t polls) {
    script.chunk_start = 0;
    script.key_at = polls;
    script.next_report = script.interval;
    start_script_chunk();
}

uint64_t scripted_polls_made() {
    return script.chunk_start + static_cast<uint64_t>(script.chunk_length - calls_until_check);
}

void script_progress(uint64_t interval, void (*report)(uint64_t polls_made)) {
    // Counted from the polls made so far, so that a report can be set up before or after the key.
    const uint64_t made = scripted_polls_made();
    script.chunk_start = made;
    script.interval = interval;
    script.report = report;
    script.next_report = made + interval;
    start_script_chunk();
}

}  // namespace PollKey
