#pragma once
// The signals whose default action ends the process, caught so that nothing is left behind: the
// handler runs `cleanup` (which must use only async-signal-safe calls) with every other signal
// blocked, then lets the signal end the process as it would have.
namespace FatalSignals {

// Installs the handler on every signal that ends the process by default and can be caught
// (SIGKILL cannot), except those that were ignored when the program started; ignores SIGPIPE (a
// reader that went away only makes writes fail) and SIGXFSZ (a write beyond the file size limit
// fails with EFBIG, and the save reports it).
void install(void (*cleanup)());

}  // namespace FatalSignals
