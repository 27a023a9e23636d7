// The interactive host: keys from the terminal (or redirected standard input) and the window,
// the text screen presented in the terminal, the picture in a window where a display can serve
// and else in the terminal, and the terminal restored on every way out.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/printable_text.h"
#include "base/thousands.h"
#include "font/console_font.h"
#include "host_live/display_settings.h"
#include "host_live/repaint_command.h"
#include "host_live/speed_setting.h"
#include "machine/clock.h"
#include "machine/failure_note.h"
#include "machine/files.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/pace.h"
#include "machine/studio_environment.h"
#include "machine/text_cells.h"
#include "machine/video.h"
#include "machine/warnings.h"
#include "terminal/terminal.h"
#include "terminal_picture/terminal_picture.h"
#include "window/window.h"

namespace Host {

namespace {

// Where the keys come from: a plain selection made at start.
enum class KeySource : uint8_t {
    TERMINAL,    // raw terminal on standard input (and the window when one is open)
    REDIRECTED,  // standard input is a file or pipe: one byte a check, waiting for it
};

// The live sources look at the clock once per chunk of keyboard checks; the chunk adapts so that
// this happens roughly every CHECK_PERIOD_NS whatever one pass of the polling loop costs.
struct Pacing {
    Pace::Chunk chunk;
    int64_t last_terminal_ns = 0;  // clock at the previous terminal read
};

// The window's title shows how many steps have been painted, so that the same picture can be
// painted again with morvik-render --steps N.
constexpr int64_t TITLE_PERIOD_NS = 250'000'000;

// The terminal's answer to the device attributes query at start is waited for this long.
constexpr int64_t ATTRIBUTES_WAIT_NS = 100'000'000;

constexpr int64_t CHECK_PERIOD_NS = 250'000;
constexpr int64_t TERMINAL_PERIOD_NS = 1'000'000;

struct State {
    bool started = false;
    bool stdin_terminal = false;
    bool stdout_terminal = false;
    bool stderr_terminal = false;
    KeySource source = KeySource::TERMINAL;
    DisplaySettings::Display display = DisplaySettings::Display::WINDOW;
    TerminalPicture::Choice terminal_graphics = TerminalPicture::Choice::FROM_TERMINAL;
    TerminalPicture::Environment terminal_environment;
    int64_t last_frame_ns = 0;
    bool ending = false;
    bool told_what_failed = false;
    Pacing pacing;
    bool window_tried = false;
    bool painted = false;      // the graphics screen has been shown
    PlotSettings settings;     // the run's, once the options are read
    StudioSettings studio;     // from the environment, at start
    std::string save_file;     // the file they save to; empty without /F
    uint64_t title_shown = 0;  // the count the title shows
    int64_t last_title_ns = 0;
};

State state;
// The window's font, read when the window opens.
ConsoleFont::Glyphs font;

// A terminal that hung up has nobody behind it: the run ends as at the end of redirected input,
// with the status that the hang-up signal would have given had it not been ignored.
constexpr int HANG_UP_STATUS = 128 + SIGHUP;

void end_if_hung_up() {
    if (Terminal::hung_up() && !state.ending) end_program(HANG_UP_STATUS);
}

void read_terminal_keys() {
    Terminal::read_waiting_keys();
    end_if_hung_up();
}

// Keys the window delivered (or the terminal, read for the picture) are taken by the next check.
void take_keys_soon() {
    if (Machine::key_waiting() && Machine::keyboard.checks_until_input > 1)
        Machine::set_countdown(1);
}

// "1 step", "1,234,567 steps"
std::string steps_text(uint64_t steps) {
    return with_thousands(steps) + (steps == 1 ? " step" : " steps");
}

// Plain ASCII: in the C locale SDL's X11 title property keeps nothing beyond it.
void show_steps_in_title() {
    const uint64_t steps = Machine::steps_walked();
    if (!Window::is_open() || state.title_shown == steps) return;
    state.title_shown = steps;
    const std::string title = "MORVIK - " + steps_text(steps);
    Window::set_title(title.c_str());
}

// The terminal shows the text screen; the journal's events it has transcribed are dropped.
void present_console() {
    Terminal::present_console();
    Machine::drop_text_events_before(Terminal::text_events_taken());
}

std::string font_folders_text() {
    std::string text;
    for (const std::string& folder : ConsoleFont::OTHER_FONT_FOLDERS)
        text += (text.empty() ? "" : ", ") + folder;
    return text;
}

// The window's font: the file MORVIK_FONT names (or the default), else another console font of
// the system (see ConsoleFont::other_font_files). False when there is none at all. What was
// taken instead of the configured file, or that nothing was, is told in note (else empty).
bool read_font(std::string& note) {
    const std::string path = DisplaySettings::font_path_from_environment();
    std::string problem;
    if (ConsoleFont::read(path.c_str(), font, problem)) return true;
    note = "cannot read the console font " + printable_text(path) + ": " + problem;
    const std::string other = ConsoleFont::read_other_font(ConsoleFont::OTHER_FONT_FOLDERS, font);
    if (!other.empty()) {
        note += "; the window uses " + printable_text(other) + " instead";
        return true;
    }
    note += ", and no other 8 x 16 console font is in " + font_folders_text() +
            " (console-setup-linux installs them); ";
    note += state.stdout_terminal ? "so no window opens and the picture is shown in the terminal"
                                  : "the window shows no text";
    return false;
}

// The window is the monitor of the whole run: it opens when the run first waits for the user
// (the usage text, which waits for nobody, flashes no window), and is tried only once. Without
// a font it would be black while the terminal shows the text screen: where the terminal shows
// that, it shows the picture too, and the window stays shut. What the font lacked is told when
// it matters: a window opened, or stays shut for it.
void open_window_once() {
    if (state.window_tried) return;
    state.window_tried = true;
    if (state.display != DisplaySettings::Display::WINDOW || !Window::display_named()) return;
    std::string note;
    const bool font_read = read_font(note);
    const bool shut_for_font = !font_read && state.stdout_terminal;
    const bool opened = !shut_for_font && Window::open();
    if (!note.empty() && (opened || shut_for_font)) Machine::warn("%s", note.c_str());
    if (!opened) return;
    if (font_read) Window::set_font(&font);
    Window::present_frame();
    take_keys_soon();
}

// The picture's frames go one at a time: the terminal's answers, read first, tell when it has
// taken the last one.
void present_picture() {
    read_terminal_keys();
    if (Terminal::frame_may_go()) {
        std::string* frame =
            TerminalPicture::next_frame(Terminal::size(), Machine::text_over_picture.rows,
                                        Terminal::screen_clears_under_graphics());
        if (frame != nullptr) Terminal::send_frame(*frame);
    }
    take_keys_soon();
}

void close_picture() {
    Terminal::send(TerminalPicture::close(Terminal::size().rows, Machine::text_over_picture.rows));
}

// Where the graphics surface is shown: a plain selection on MORVIK_DISPLAY. Without a display
// the run goes on headless, and nothing is said about it.
void open_display() {
    using DisplaySettings::Display;
    switch (state.display) {
        case Display::WINDOW:
            open_window_once();
            if (Window::is_open()) return;
            [[fallthrough]];
        case Display::TERMINAL: {
            if (!state.stdout_terminal) return;
            TerminalPicture::open(state.terminal_graphics, state.terminal_environment,
                                  {Terminal::sixel_listed(), Terminal::colour_registers()},
                                  Terminal::size());
            Terminal::begin_frames();
            if (TerminalPicture::protocol() == TerminalPicture::Protocol::KITTY)
                Terminal::note_kitty_images();
            present_picture();
            return;
        }
        case Display::NONE:
            return;
    }
}

// Sleeps while the run is ahead of its pace, until `due`. The terminal and the window are
// watched meanwhile: a key ends the sleep at once, and frames go on being presented.
void sleep_until(int64_t due) {
    for (;;) {
        const int64_t now = Machine::now_ns();
        if (now >= due) return;
        const int64_t next_frame = state.last_frame_ns + Machine::FRAME_NS;
        const int64_t wake = std::min(due, std::max(next_frame, now));
        const Terminal::InputWait waited = Terminal::reads_keys()
                                               ? Terminal::wait_for_input(wake - now)
                                               : Terminal::InputWait::GONE;
        end_if_hung_up();
        if (waited == Terminal::InputWait::READABLE) {
            read_terminal_keys();
        } else if (waited == Terminal::InputWait::GONE) {
            const timespec pause{0, static_cast<long>(wake - now)};
            nanosleep(&pause, nullptr);
        }
        if (Machine::now_ns() >= next_frame) present_now();
        if (Machine::key_waiting()) return;
    }
}

void look_at_terminal() {
    const int64_t now = Machine::now_ns();
    Pacing& pacing = state.pacing;
    const bool first_of_loop = pacing.chunk.fresh;
    const bool read_terminal = first_of_loop || now - pacing.last_terminal_ns >= TERMINAL_PERIOD_NS;
    if (first_of_loop) Pace::start_loop(now);
    const int64_t due = Pace::due_ns(now);
    // The pace caps the chunk, so that the schedule is looked at every few milliseconds.
    Pace::start_next_chunk(pacing.chunk, now, CHECK_PERIOD_NS);
    if (read_terminal) {
        pacing.last_terminal_ns = now;
        read_terminal_keys();
    }
    present_if_due();
    if (now - state.last_title_ns >= TITLE_PERIOD_NS) {
        state.last_title_ns = now;
        show_steps_in_title();
    }
    if (!Machine::key_waiting() && due > Machine::now_ns()) sleep_until(due);
    // The next chunk is timed from here: a frame just drawn or a sleep is not the loop's cost.
    pacing.chunk.began_ns = Machine::now_ns();
}

// Waits for standard input to have a byte (or to end) while the window or the picture in the
// terminal is open, so that it goes on being drawn (and the window's keys answer) meanwhile.
void wait_for_byte_with_window() {
    while ((Window::is_open() || TerminalPicture::is_open()) && !Machine::key_waiting()) {
        if (Terminal::wait_for_input(Machine::FRAME_NS) != Terminal::InputWait::TIMED_OUT) return;
        present_now();
    }
}

// Every check is a blocking read of one byte: show the user everything before waiting.
void look_at_redirected_input() {
    Machine::set_countdown(1);
    if (Machine::key_waiting()) return;  // a key from the window
    show_steps_in_title();
    present_now();
    wait_for_byte_with_window();
    if (Machine::key_waiting()) return;
    unsigned char byte = 0;
    if (!Terminal::read_byte(byte)) end_program(0);
    Machine::push_key(character_key(byte));
}

// The closing block on standard error, below everything the screen showed, once even when the
// end is entered again: what failed in plain words; and for a user at a terminal, how many steps
// were painted with the command that paints them again, and every warning about the settings
// once more (the text screen covered them). The text screen's bytes are never touched.
void tell_how_it_ended() {
    if (state.told_what_failed) return;
    state.told_what_failed = true;
    if (*Machine::failure_note() != '\0')
        std::fprintf(stderr, "morvik: %s\n", Machine::failure_note());
    if (!state.stderr_terminal) return;
    if (state.painted)
        std::fprintf(stderr, "morvik: %s painted; the same picture again: %s\n",
                     steps_text(Machine::steps_walked()).c_str(),
                     RepaintCommand::for_run(state.settings, state.studio, state.save_file,
                                             Machine::steps_walked())
                         .c_str());
    for (const std::string& warning : Machine::warnings())
        std::fprintf(stderr, "morvik: %s\n", warning.c_str());
}

}  // namespace

void start() {
    if (state.started) return;
    state.started = true;
    state.stdin_terminal = isatty(STDIN_FILENO) != 0;
    state.stdout_terminal = isatty(STDOUT_FILENO) != 0;
    state.stderr_terminal = isatty(STDERR_FILENO) != 0;
    state.last_frame_ns = Machine::now_ns();
    state.source = state.stdin_terminal ? KeySource::TERMINAL : KeySource::REDIRECTED;
    // Redirected input stays unpaced: one byte a check, the exact behaviour scripts rely on.
    const uint64_t pace = SpeedSetting::from_environment();
    Pace::set_steps_per_second(state.source == KeySource::TERMINAL ? pace : Pace::UNPACED);
    state.display = DisplaySettings::display_from_environment();
    state.terminal_graphics = DisplaySettings::terminal_graphics_from_environment();
    state.terminal_environment = DisplaySettings::terminal_from_environment();
    state.studio = StudioEnvironment::from_environment();
    Terminal::open();
    Machine::text.journal_kept = Terminal::transcribes();
    // From here the terminal shows the text screen: a warning written there would cover a row.
    if (state.stderr_terminal) Machine::hold_warnings();
    // The answer tells whether the terminal shows sixels, and that it confirms frames.
    if (state.display != DisplaySettings::Display::NONE && state.stdout_terminal) {
        Terminal::ask_device_attributes(ATTRIBUTES_WAIT_NS);
        // A sixel picture keeps every colour the terminal has a register for.
        if (Terminal::sixel_listed()) Terminal::ask_colour_registers(ATTRIBUTES_WAIT_NS);
    }
}

const StudioSettings& studio_settings() {
    return state.studio;
}

void settings_read(const PlotSettings& settings, const std::string& save_file) {
    state.settings = settings;
    state.save_file = save_file;
}

void look_at_input() {
    open_window_once();
    if (state.source == KeySource::REDIRECTED)
        look_at_redirected_input();
    else
        look_at_terminal();
}

void key_handed_over() {
    state.pacing.chunk.fresh = true;
    show_steps_in_title();
}

void present_now() {
    if (!state.started) return;
    state.last_frame_ns = Machine::now_ns();
    present_console();
    if (TerminalPicture::is_open()) present_picture();
    if (Window::is_open()) {
        Window::present_frame();
        take_keys_soon();
    }
}

void present_if_due() {
    if (!state.started) return;
    if (Machine::now_ns() - state.last_frame_ns >= Machine::FRAME_NS) present_now();
}

void video_mode_changed() {
    if (!state.started) return;
    if (Machine::video.graphics) {
        state.painted = true;
        state.title_shown = 0;
        // The text screen gives way first: the terminal shows no stale text under the picture.
        present_now();
        if (!Window::is_open() && !TerminalPicture::is_open()) open_display();
    } else {
        // The window stays: it shows the text screen again.
        if (TerminalPicture::is_open()) close_picture();
        present_now();
    }
}

bool user_at_console() {
    return state.stdin_terminal && state.stdout_terminal;
}

void discard_typed_keys() {
    // The window's keys typed so far are taken from it first, so that they are dropped too.
    if (Window::is_open()) Window::present_frame();
    Terminal::discard_waiting_keys();
}

void wait_for_key() {
    if (!Terminal::reads_keys()) return;
    open_window_once();
    // A failure report may stop the painting before the title was due: it tells the count.
    show_steps_in_title();
    for (;;) {
        // The window, when open, keeps being drawn and may deliver the key itself; the picture
        // in the terminal follows a resize.
        const bool drawn = Window::is_open() || TerminalPicture::is_open();
        const int64_t timeout_ns = drawn || Terminal::bytes_pending() ? Machine::FRAME_NS : -1;
        const Terminal::InputWait waited = Terminal::wait_for_input(timeout_ns);
        end_if_hung_up();
        if (waited == Terminal::InputWait::GONE) return;
        // After a continue the screen is drawn again, once the program is in the foreground.
        present_console();
        if (Window::is_open()) Window::present_frame();
        if (TerminalPicture::is_open()) present_picture();
        read_terminal_keys();
        KeyText key{};
        if (Machine::take_key(key)) return;
    }
}

void end_program(int status) {
    if (state.ending) {
        // Ending again from inside the end (a failure while closing): only restore and leave.
        Terminal::restore();
        tell_how_it_ended();
        std::_Exit(status);
    }
    state.ending = true;
    present_now();
    Files::close_all();
    if (state.started && Window::is_open()) Window::close();
    if (TerminalPicture::is_open()) close_picture();
    Terminal::restore();
    tell_how_it_ended();
    std::exit(status);
}

}  // namespace Host
