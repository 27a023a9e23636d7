#pragma once
// How a character of the text screen is shown, wherever it is shown (the terminal, the window):
// printable ASCII as itself, a tab as a blank, and any other byte as '?', so that no control
// code reaches a terminal and every screen shows the same text.
inline char screen_character(char ch) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 32 && code < 127) return ch;
    return ch == '\t' ? ' ' : '?';
}
