#pragma once
// The services of the host that the components call. Three hosts define them, chosen when a
// program is linked: the interactive one (host_live: the terminal, the window, the picture in the
// terminal, signals) for morvik, the headless one (scripted keys, nothing presented) for
// morvik-render, the tests and the benchmarks, and the web page's (host_web). The host reads the
// machine's state (machine/*.h) and feeds it keys; it never calls a component.
#include <cstdint>
#include <string>

#include "base/plot_settings.h"
#include "base/studio_settings.h"

namespace Host {

// Sets up what the run needs: raw terminal input, the presenters, the signal handlers.
void start();

// The studio's settings of the run (palette, tone, generator, start), read by start(): morvik's
// from its environment; the defaults, which change nothing, for the other hosts.
const StudioSettings& studio_settings();

// The run's settings once the options are read, and the file its picture is saved to (empty
// without one): the host may tell the user how to paint the same picture again.
void settings_read(const PlotSettings& settings, const std::string& save_file);

// The keyboard check's slow path, when Machine::keyboard.checks_until_input ran out: looks at
// the input, services the display when a frame is due, pushes keys that arrived into
// Machine::keyboard and sets the countdown for the next look.
void look_at_input();
// A key was taken by the keyboard check: the next check (the next loop's first) looks at the
// input at once.
void key_handed_over();

// Presents what changed at once: before a wait, a mode switch or the end.
void present_now();
// Presents what changed when a frame is due (long stages that do not poll, such as a save).
void present_if_due();
// The video mode changed (Machine::video.graphics): show the picture or the text screen.
void video_mode_changed();

// True when a user is at the console: standard input and output are both the terminal.
bool user_at_console();
// Drops every keystroke typed so far, in the host's input and in Machine::keyboard.
void discard_typed_keys();
// Waits for one keystroke and drops it; returns at once when nobody can answer.
void wait_for_key();

// Ends the program: shows the last console text, closes open files and the window, restores the
// terminal and exits with the status.
[[noreturn]] void end_program(int status);

}  // namespace Host
