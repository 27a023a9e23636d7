/*
 * Holds waiting keys in a ring and derives the check and step counts from the countdown.
 * checks_made() adds the part already run down to the earlier total; steps_walked() subtracts the
 * total at the walk's start.
 */
#include "machine/keyboard.h"

namespace Machine {

Keyboard keyboard{{}, 0, 0, 1, 1, 0};

namespace {

struct Walk {
    bool under_way = false;
    uint64_t checks_before = 0;  // checks_made() when it began
    uint64_t steps = 0;          // its steps when it ended
};

Walk walk;

}  // namespace

void push_key(KeyText key) {
    if (key.empty() || keyboard.count == Keyboard::CAPACITY) return;
    // With first at 62 and count 3, the key goes to slot 1.
    keyboard.keys[(keyboard.first + keyboard.count) % Keyboard::CAPACITY] = key;
    ++keyboard.count;
}

bool take_key(KeyText& key) {
    if (keyboard.count == 0) return false;
    key = keyboard.keys[keyboard.first];
    keyboard.first = (keyboard.first + 1) % Keyboard::CAPACITY;
    --keyboard.count;
    return true;
}

bool key_waiting() {
    return keyboard.count > 0;
}

void discard_keys() {
    keyboard.first = 0;
    keyboard.count = 0;
}

void set_countdown(int64_t checks) {
    // The total comes first: it is computed from the two fields overwritten next.
    keyboard.checks_before_countdown = checks_made();
    keyboard.countdown_length = checks;
    keyboard.checks_until_input = checks;
}

uint64_t checks_made() {
    return keyboard.checks_before_countdown +
           static_cast<uint64_t>(keyboard.countdown_length - keyboard.checks_until_input);
}

void walk_began() {
    walk.under_way = true;
    walk.checks_before = checks_made();
}

void walk_ended() {
    // Read while under_way still holds, or steps_walked() would return the previous walk's steps.
    walk.steps = steps_walked();
    walk.under_way = false;
}

uint64_t steps_walked() {
    return walk.under_way ? checks_made() - walk.checks_before : walk.steps;
}

}  // namespace Machine
