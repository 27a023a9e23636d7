#include "platform/host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "console/poll_key.h"
#include "console/text_console.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/window.h"

namespace Host {

namespace {

// The terminal and the window are refreshed at this steady rate while a loop runs.
constexpr int64_t FRAME_NS = 1'000'000'000 / 60;

struct State {
    bool started = false;
    bool stdin_terminal = false;
    bool stdout_terminal = false;
    int64_t start_ns = 0;
    int64_t last_frame_ns = 0;
    bool ending = false;
};

State state;

}  // namespace

void start() {
    if (state.started) return;
    state.started = true;
    state.stdin_terminal = isatty(STDIN_FILENO) != 0;
    state.stdout_terminal = isatty(STDOUT_FILENO) != 0;
    state.start_ns = now_ns();
    state.last_frame_ns = state.start_ns;
    Terminal::open();
    PollKey::select_source(state.stdin_terminal ? PollKey::KeySource::TERMINAL
                                                : PollKey::KeySource::REDIRECTED);
}

void end_program() {
    if (state.ending) {
        // Ending again from inside the end (a failure while closing): only restore and leave.
        Terminal::restore();
        std::fflush(stdout);
        std::_Exit(0);
    }
    state.ending = true;
    refresh_now();
    Files::close_all();
    if (state.started && Window::is_open()) Window::close();
    Terminal::restore();
    std::fflush(stdout);
    std::exit(0);
}

void refresh_if_due() {
    if (!state.started) return;
    if (now_ns() - state.last_frame_ns >= FRAME_NS) refresh_now();
}

void refresh_now() {
    if (!state.started) return;
    state.last_frame_ns = now_ns();
    Terminal::present_console();
    if (Window::is_open()) Window::present_frame();
    std::fflush(stdout);
}

void graphics_shown() {
    if (!state.started) return;
    refresh_now();
    // Without a display the run goes on headless: nothing to tell the user.
    if (!Window::is_open() && Window::open()) Window::present_frame();
}

void graphics_hidden() {
    // The text screen comes back blank with the cursor at home, as after a mode switch; the
    // model is cleared even without a host so that it reads the same in tests.
    TextConsole::clear();
    if (!state.started) return;
    if (Window::is_open()) Window::close();
    refresh_now();
}

bool stdin_is_terminal() {
    return state.stdin_terminal;
}
bool stdout_is_terminal() {
    return state.stdout_terminal;
}

int64_t now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace Host
