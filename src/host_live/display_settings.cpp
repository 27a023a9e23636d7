/*
 * Turns environment variables into the display, the terminal graphics choice, the terminal's
 * description and the font path. A variable that is unset gives its default silently, while a
 * value that is set but not accepted gives the same default after a warning, so a bad setting does
 * not stop the start.
 */
#include "host_live/display_settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/printable_text.h"
#include "font/console_font.h"
#include "machine/warnings.h"

namespace DisplaySettings {

namespace {

// The match is exact and case-sensitive, and display is written only on a match, so the caller's
// default survives a failure.
bool parse_display(const std::string& text, Display& display) {
    if (text == "window")
        display = Display::WINDOW;
    else if (text == "terminal")
        display = Display::TERMINAL;
    else if (text == "none")
        display = Display::NONE;
    else
        return false;
    return true;
}

bool parse_terminal_graphics(const std::string& text, TerminalPicture::Choice& choice) {
    using TerminalPicture::Choice;
    if (text == "kitty")
        choice = Choice::KITTY;
    else if (text == "iterm2")
        choice = Choice::ITERM2;
    else if (text == "sixel")
        choice = Choice::SIXEL;
    else if (text == "cells")
        choice = Choice::CELLS;
    else
        return false;
    return true;
}

}  // namespace

Display display_from_environment() {
    const char* text = std::getenv("MORVIK_DISPLAY");
    Display display = Display::WINDOW;
    // The null test must come first, because building a std::string from a null pointer is
    // undefined. Unset returns WINDOW at once; "Window" or an empty value matches nothing and goes
    // on to the warning.
    if (text == nullptr || parse_display(text, display)) return display;
    Machine::warn("MORVIK_DISPLAY=\"%s\" is not \"window\", \"terminal\" or \"none\"; using window",
                  printable_text(text).c_str());
    return Display::WINDOW;
}

TerminalPicture::Choice terminal_graphics_from_environment() {
    const char* text = std::getenv("MORVIK_TERMINAL_GRAPHICS");
    TerminalPicture::Choice choice = TerminalPicture::Choice::FROM_TERMINAL;
    // FROM_TERMINAL has no spelling of its own here: it is reached by leaving the variable unset,
    // or with a warning by a value such as "Kitty".
    if (text == nullptr || parse_terminal_graphics(text, choice)) return choice;
    Machine::warn(
        "MORVIK_TERMINAL_GRAPHICS=\"%s\" is not \"kitty\", \"iterm2\", \"sixel\" or \"cells\"; "
        "choosing from the terminal",
        printable_text(text).c_str());
    return TerminalPicture::Choice::FROM_TERMINAL;
}

TerminalPicture::Environment terminal_from_environment() {
    TerminalPicture::Environment found;
    // getenv gives null for an unset variable and nothing is filtered here, so these helpers have
    // to accept null.
    found.multiplexer = TerminalPicture::inside_multiplexer(std::getenv("TMUX"), std::getenv("STY"),
                                                            std::getenv("TERM"));
    found.truecolor = TerminalPicture::says_truecolor(std::getenv("COLORTERM"));
    TerminalPicture::look_up_images(environ, found);
    return found;
}

// Only emptiness is checked; whether the path names a usable font shows when it is read.
std::string font_path_from_environment() {
    const char* text = std::getenv("MORVIK_FONT");
    if (text == nullptr) return ConsoleFont::DEFAULT_PATH;
    if (*text != '\0') return text;
    Machine::warn("MORVIK_FONT is empty; using %s", ConsoleFont::DEFAULT_PATH);
    return ConsoleFont::DEFAULT_PATH;
}

}  // namespace DisplaySettings
