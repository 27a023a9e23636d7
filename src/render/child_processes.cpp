#include "render/child_processes.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "base/failure.h"

namespace ChildProcesses {

pid_t fork_child() {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) raise_failure(errno == ENOMEM ? TOO_MANY_FILES : DEVICE_FAULT);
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
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return child;
}

void stop(pid_t child) {
    kill(child, SIGTERM);
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace ChildProcesses
