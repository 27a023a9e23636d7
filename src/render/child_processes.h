#pragma once
// The processes that paint a sheet's cells and run a batch's lines beside each other: the
// painter keeps its state in the machine (one surface, one generator), so each picture painted at
// the same time as another is painted in a process of its own, forked from the run.
#include <sys/types.h>

namespace ChildProcesses {

// Forks a child; returns its process id in the parent and 0 in the child. Standard output and
// standard error are flushed first, so that nothing buffered is written twice. The child ends
// when the run does (it is sent SIGTERM when its parent dies, by a signal or SIGKILL, so that an
// interrupted run leaves no process painting and no temporary file), and must end with
// end_child. A fork that fails ends the run as every failure of the host does.
pid_t fork_child();

// Ends a child with that status, flushing its standard streams but running none of the exit
// handlers that it shares with the parent.
[[noreturn]] void end_child(int status);

// Waits for any child; returns its process id, and its exit status in `status` (128 + the
// signal's number for a child that a signal ended, as a shell tells it).
pid_t wait_any(int& status);

// Ends the child (SIGTERM) and waits for it.
void stop(pid_t child);

}  // namespace ChildProcesses
