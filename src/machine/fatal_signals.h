#pragma once
// The signals whose default action ends the process, caught so that nothing is left behind: the
// handler runs `cleanup` (which must use only async-signal-safe calls) with every other signal
// blocked, then lets the signal end the process as it would have.
namespace FatalSignals {

// Installs the handler on every signal that ends the process by default and can be caught
// (SIGKILL cannot), except those that were ignored when the program started. SIGPIPE and SIGXFSZ
// that the kernel sends for the program's own write are let pass: the write fails (EPIPE, EFBIG)
// and the caller reports it; sent from outside they end the program like the others.
void install(void (*cleanup)());

}  // namespace FatalSignals
