#pragma once
// The processes that paint a sheet's cells and run a batch's lines beside each other: the
// painter keeps its state in the machine (one surface, one generator), so each picture painted at
// the same time as another is painted in a process of its own, forked from the run.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ChildProcesses {

// The processors this process may run on (its affinity, as taskset sets it), at least 1.
int processors_available();

// The processes for `tasks` tasks: `requested` (-j), or one for each processor when it is 0;
// at most one for each task.
int jobs_for(int requested, int tasks);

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

// Memory that this process and the children it forks afterwards all write to and read, zeroed;
// a failure to get it ends the run.
uint8_t* shared_memory(size_t bytes);
void release_shared(uint8_t* memory, size_t bytes);

// Runs task(0) to task(tasks - 1) on `jobs` processes (in this one alone when jobs is 1), each
// process taking the next task when it has finished one, so that a slow task holds up no
// other. The tasks hand their results back through shared memory. Returns 0, or the status of
// the first process that failed (its line written), once the others have been stopped.
int run_tasks(int tasks, int jobs, const std::function<void(int task)>& task);

}  // namespace ChildProcesses
