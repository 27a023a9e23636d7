// The terminal as a whole: opened at start, and restored on every way out, signals included.
#include "host_live/terminal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "machine/files.h"

namespace Terminal {

namespace {

bool opened = false;
volatile sig_atomic_t restored = 0;

void restore_from_signal(int signal_number) {
    if (!restored) {
        restored = 1;
        restore_output_in_signal();
        restore_input();
    }
    // A save cut short must not leave its temporary file behind.
    Files::close_all();
    // SA_RESETHAND put the default action back: the signal ends the process as it would have.
    std::raise(signal_number);
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = restore_from_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        sigaction(sig, &action, nullptr);
    // A reader of the output that went away must not kill the program with the terminal raw.
    std::signal(SIGPIPE, SIG_IGN);
}

void restore_at_exit() {
    restore();
}

}  // namespace

void open() {
    if (opened) return;
    opened = true;
    install_signal_handlers();
    std::atexit(restore_at_exit);
    open_input();
    open_output();
}

void restore() {
    if (!opened || restored) return;
    restored = 1;
    restore_output();
    restore_input();
}

}  // namespace Terminal
