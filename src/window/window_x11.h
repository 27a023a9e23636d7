#pragma once
// The one thing the window does through Xlib itself, kept apart because Xlib's own type named
// Window would clash with the window's namespace.
struct SDL_Window;

namespace WindowX11 {

// SDL marks its X11 windows as transient for the root window, and a plain window manager then
// gives them no title bar: the hint is removed, so that the window is an ordinary top-level one.
// Call it before the window is shown. Nothing happens on other video drivers.
void make_top_level(SDL_Window* window);

}  // namespace WindowX11
