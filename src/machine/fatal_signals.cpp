#include "machine/fatal_signals.h"

#include <unistd.h>

#include <csignal>

namespace FatalSignals {

namespace {

void (*run_cleanup)() = nullptr;
volatile sig_atomic_t cleaning = 0;

void end_by_signal(int signal_number) {
    // A second fatal signal during the cleanup waits (the mask blocks it); a fault inside the
    // cleanup itself finds the default action already back and ends the process.
    if (!cleaning) {
        cleaning = 1;
        if (run_cleanup != nullptr) run_cleanup();
    }
    // SA_RESETHAND put the default action back: the signal ends the process as it would have,
    // once the handler returns and the mask lets it through.
    std::raise(signal_number);
}

// SIGPIPE and SIGXFSZ are also what the kernel sends a program that writes to a pipe nobody
// reads or beyond its file size limit: that write then fails (EPIPE, EFBIG), and the failure is
// reported as such, the terminal restored and no partial file left. The kernel sends them as
// from the program itself; sent from anywhere else they end the program as the others do.
void end_unless_own_write(int signal_number, siginfo_t* info, void*) {
    if (info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    end_by_signal(signal_number);
}

// A signal that was ignored when the program started stays ignored: nohup's SIGHUP, SIGINT in a
// shell script's background job.
void catch_unless_ignored(int sig, const struct sigaction& action) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) return;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void install(void (*cleanup)()) {
    run_cleanup = cleanup;
    struct sigaction action {};
    action.sa_handler = end_by_signal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    // Faults of the program itself end it whatever was ignored at start: the kernel does not let
    // them be ignored, so they are always caught to give the terminal back first.
    const int faults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
    for (const int sig : faults) sigaction(sig, &action, nullptr);
    const int from_outside[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                                SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
    for (const int sig : from_outside) catch_unless_ignored(sig, action);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_unless_ignored(sig, action);
    struct sigaction write_signal {};
    write_signal.sa_sigaction = end_unless_own_write;
    sigfillset(&write_signal.sa_mask);
    write_signal.sa_flags = SA_SIGINFO | SA_RESTART;
    const int write_signals[] = {SIGPIPE, SIGXFSZ};
    for (const int sig : write_signals) catch_unless_ignored(sig, write_signal);
}

}  // namespace FatalSignals
