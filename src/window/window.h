#pragma once
// The window: the monitor of the whole run. It shows the 80 x 25 text screen drawn with the
// console font while the text screen is shown, and the surface through its palette while the
// graphics screen is, each scaled up with its 4:3 shape at a steady frame rate. Headless where no
// display can serve.
#include <cstdint>

#include "font/console_font.h"

namespace Window {

// Whether the environment names a display (DISPLAY, WAYLAND_DISPLAY, or a video driver for SDL):
// the window is looked for only then.
bool display_named();
// Opens the window, titled "MORVIK"; false when no real video driver or display is available.
bool open();
void close();
bool is_open();
// The glyphs the text is drawn with (kept by the caller while the window is open); without a
// font the text screen stays black and only the picture is shown.
void set_font(const ConsoleFont::Glyphs* glyphs);

// Hands the screen that is shown (on the graphics screen with the text over the picture,
// Machine::text_over_picture) to the window's own thread, which draws it, and pushes the keys the
// window delivered since (a close request as a keystroke) to the machine's keyboard. The window,
// SDL and every call of SDL's are the window's thread's: the caller's thread copies the machine's
// screen and never waits for a frame to be drawn; a frame handed over before the one before it
// was taken replaces it.
void present_frame();
// Sets the window's title (UTF-8).
void set_title(const char* title);
// Frames drawn since the program started: a benchmark waits for its frame by it.
uint64_t frames_drawn();

}  // namespace Window
