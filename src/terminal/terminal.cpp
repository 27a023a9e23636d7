// The terminal as a whole: opened at start, and restored on every way out, signals included. A
// stop from outside (SIGTSTP) gives the terminal back while the program waits, and a continue
// (SIGCONT) takes it again and redraws the whole screen, but only in the terminal's foreground: a
// job continued in the background leaves the terminal to the shell until it is brought back.
#include "terminal/terminal.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "machine/fatal_signals.h"
#include "machine/files.h"
#include "machine/warnings.h"
#include "terminal/terminal_parts.h"

namespace Terminal {

namespace {

bool opened = false;
volatile sig_atomic_t restored = 0;
// Set at a stop, cleared when the terminal is taken again in the foreground.
volatile sig_atomic_t terminal_given_back = 0;
// The terminal whose foreground decides (standard input, else standard output); -1: none.
int terminal_fd = -1;

// Whether the program's process group is the terminal's foreground one. A terminal that is not
// the controlling one (or none at all) has no job control: the program always has it. Only
// async-signal-safe calls.
bool in_foreground() {
    if (terminal_fd < 0) return true;
    const pid_t foreground = tcgetpgrp(terminal_fd);
    return foreground < 0 || foreground == getpgrp();
}

// Runs in the handler of a signal that ends the program: async-signal-safe calls only.
void restore_before_the_end() {
    if (!restored) {
        restored = 1;
        restore_output_in_signal();
        restore_input();
        // The terminal is the shell's again: the warnings held off the text screen are seen now.
        Machine::write_held_warnings_in_signal();
    }
    // A save cut short must not leave its temporary file behind.
    Files::close_all();
}

void install_stop_handler();

// A continue. In the background (the shell's bg, or a SIGCONT from outside) the terminal stays
// the shell's: setting raw mode there would take the shell's input from it (the kernel lets a
// handler with SIGTTOU blocked do so), and drawing would cover its lines.
void take_terminal_again(int) {
    if (restored) return;
    if (!in_foreground()) {
        terminal_given_back = 1;
        return;
    }
    terminal_given_back = 0;
    resume_input();
    resume_output_in_signal();
}

// A stop from outside: the terminal as it was found while the program waits (unless the shell
// has it already), then the stop itself, by the default action that the handler puts back for a
// moment.
void stop_with_terminal_restored(int) {
    if (!restored) {
        suspend_output_in_signal();
        restore_input();
    }
    terminal_given_back = 1;
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    std::raise(SIGTSTP);
    // Continued, or never stopped (a process group without a shell to continue it discards the
    // stop): either way the terminal is taken again.
    install_stop_handler();
    take_terminal_again(SIGCONT);
}

void note_new_size(int) {
    size_changed_in_signal();
}

void install_stop_handler() {
    struct sigaction action {};
    action.sa_handler = stop_with_terminal_restored;
    sigfillset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
}

void install_signal_handlers() {
    FatalSignals::install(restore_before_the_end);
    install_stop_handler();
    struct sigaction action {};
    sigfillset(&action.sa_mask);
    action.sa_handler = take_terminal_again;
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = note_new_size;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

void restore_at_exit() {
    restore();
}

}  // namespace

void open() {
    if (opened) return;
    opened = true;
    terminal_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
    install_signal_handlers();
    std::atexit(restore_at_exit);
    open_input();
    open_output();
}

void restore() {
    if (!opened || restored) return;
    held();  // brought back to the foreground meanwhile: the end leaves the screen as it should
    restored = 1;
    restore_output();
    restore_input();
}

bool given_back() {
    return terminal_given_back != 0;
}

bool held() {
    if (!terminal_given_back) return true;
    if (restored || !in_foreground()) return false;
    take_terminal_again(SIGCONT);
    return !terminal_given_back;
}

}  // namespace Terminal
