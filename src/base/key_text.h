#pragma once
// A keystroke as the keyboard check hands it over.
#include <cstdint>

struct KeyText {
    uint8_t length;          // 0: no key; 1: a character; 2: NUL and an extended scan code
    unsigned char chars[2];  // the key text
    bool empty() const { return length == 0; }
};

// The characters of the keys that give a control code.
constexpr unsigned char KEY_BACKSPACE = 8;
constexpr unsigned char KEY_TAB = 9;
constexpr unsigned char KEY_ENTER = 13;
constexpr unsigned char KEY_ESCAPE = 27;
// Ctrl with a letter gives the low five bits of the letter's code: Ctrl+A is 1, Ctrl+Z 26.
constexpr unsigned char CONTROL_CODE_BITS = 0x1F;

// Extended scan codes of the keys that have no character: the one table of them. The terminal's
// and the window's decoders name them from here; the web page's script has its own copy, which a
// test holds against this one.
constexpr unsigned char SCAN_UP = 72;
constexpr unsigned char SCAN_DOWN = 80;
constexpr unsigned char SCAN_RIGHT = 77;
constexpr unsigned char SCAN_LEFT = 75;
constexpr unsigned char SCAN_HOME = 71;
constexpr unsigned char SCAN_END = 79;
constexpr unsigned char SCAN_PAGE_UP = 73;
constexpr unsigned char SCAN_PAGE_DOWN = 81;
constexpr unsigned char SCAN_INSERT = 82;
constexpr unsigned char SCAN_DELETE = 83;
constexpr unsigned char SCAN_F1 = 59;  // F1..F10 follow on: 59..68
constexpr unsigned char SCAN_F11 = 133;
constexpr unsigned char SCAN_F12 = 134;

constexpr KeyText character_key(unsigned char ch) {
    return KeyText{1, {ch, 0}};
}
constexpr KeyText extended_key(unsigned char scan_code) {
    return KeyText{2, {0, scan_code}};
}
