#pragma once
// The picture live in a desktop window: the surface scaled up with its 4:3 shape, drawn through
// the current palette at a steady frame rate. Headless where no display can serve.
namespace Window {

// Opens the window; false when no real video driver or display is available.
bool open();
void close();
bool is_open();
// Draws the surface through its palette and pumps the window's events; keys and a close request
// are pushed to PollKey as keystrokes.
void present_frame();
// Sets the window's title (UTF-8).
void set_title(const char* title);

}  // namespace Window
