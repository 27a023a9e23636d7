/*
 * Forks, waits for and stops the processes of a run, and shares tasks among them. run_tasks puts a
 * counter in shared memory before forking, and each worker draws task numbers from it until they
 * run out, so no messages pass between processes. Waiting takes whichever child ends first, so
 * callers match the returned process id against their own records.
 */
#include "render/child_processes.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/failure.h"

namespace ChildProcesses {

int processors_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

int jobs_for(int requested, int tasks) {
    const int jobs = requested > 0 ? requested : processors_available();
    // Eight jobs for three tasks give 3; no tasks at all still give 1.
    return std::max(1, std::min(jobs, tasks));
}

pid_t fork_child() {
    std::fflush(stdout);
    std::fflush(stderr);
    // Taken before the fork, so that the child can tell whether it has since been given another
    // parent.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) raise_failure(DEVICE_FAULT);
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before the request above took effect.
        if (getppid() != parent) _exit(128 + SIGTERM);
    }
    return child;
}

void end_child(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

pid_t wait_any(int& status) {
    int raw = 0;
    pid_t child = 0;
    do {
        child = waitpid(-1, &raw, 0);
    } while (child < 0 && errno == EINTR);
    if (child < 0) {
        status = 1;
        return child;
    }
    // A child ended by signal 9 gives 137, so a death by signal is never taken for success.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return child;
}

void stop(pid_t child) {
    kill(child, SIGTERM);
    int raw = 0;
    // Waiting after the signal reaps the child, so that no later wait_any returns it.
    while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
}

uint8_t* shared_memory(size_t bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) raise_failure(DEVICE_FAULT);
    return static_cast<uint8_t*>(memory);
}

void release_shared(uint8_t* memory, size_t bytes) {
    munmap(memory, bytes);
}

namespace {

// The next task to take, in memory that every process of the run shares.
struct TaskCounter {
    std::atomic<int> next;
};

void take_tasks(TaskCounter* counter, int tasks, const std::function<void(int)>& task) {
    for (;;) {
        // The atomic add hands each number to one process. The counter runs past tasks as each
        // worker makes its final, empty draw, which does no harm.
        const int next = counter->next.fetch_add(1);
        if (next >= tasks) return;
        task(next);
    }
}

}  // namespace

int run_tasks(int tasks, int jobs, const std::function<void(int task)>& task) {
    uint8_t* memory = shared_memory(sizeof(TaskCounter));
    // Must be built before the first fork, since the workers find the counter through the mapping
    // they inherit.
    auto* counter = new (memory) TaskCounter{};
    if (jobs <= 1) {
        take_tasks(counter, tasks, task);
        release_shared(memory, sizeof(TaskCounter));
        return 0;
    }
    std::vector<pid_t> children;
    for (int job = 0; job < jobs; ++job) {
        const pid_t child = fork_child();
        if (child == 0) {
            take_tasks(counter, tasks, task);
            end_child(0);
        }
        children.push_back(child);
    }
    int failed = 0;
    while (!children.empty()) {
        int status = 0;
        const pid_t child = wait_any(status);
        if (child < 0) raise_failure(DEVICE_FAULT);
        children.erase(std::remove(children.begin(), children.end(), child), children.end());
        // The first failure decides the result. The children still running are stopped and reaped
        // here, and clearing the list ends the loop, so the memory is released after every worker
        // has gone.
        if (status != 0 && failed == 0) {
            failed = status;
            for (const pid_t other : children) stop(other);
            children.clear();
        }
    }
    release_shared(memory, sizeof(TaskCounter));
    return failed;
}

}  // namespace ChildProcesses
