#include "machine/keyboard.h"

namespace Machine {

Keyboard keyboard{{}, 0, 0, 1};

void push_key(KeyText key) {
    if (key.empty() || keyboard.count == Keyboard::CAPACITY) return;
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

}  // namespace Machine
