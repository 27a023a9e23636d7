#pragma once
// Where the picture goes, from the environment: MORVIK_DISPLAY (window, terminal or none) and
// MORVIK_TERMINAL_GRAPHICS (a protocol forced for the picture in the terminal). A bad value gets
// one line on standard error and the default. MORVIK_FONT names the window's console font; the
// terminal's own variables (TMUX, STY, TERM, COLORTERM and those of chafa's terminal database)
// tell the picture in the terminal what the terminal is.
#include <string>

#include "terminal_picture/terminal_picture.h"

namespace DisplaySettings {

enum class Display : uint8_t {
    WINDOW,    // a window where a display can serve, else the terminal, else none (the default)
    TERMINAL,  // the picture in the terminal, never a window
    NONE,      // no picture: painted into memory only
};

Display display_from_environment();
TerminalPicture::Choice terminal_graphics_from_environment();
TerminalPicture::Environment terminal_from_environment();
// The console font file of the window: MORVIK_FONT, or ConsoleFont::DEFAULT_PATH.
std::string font_path_from_environment();

}  // namespace DisplaySettings
