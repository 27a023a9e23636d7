"""The program's side of the pseudo-terminal of an end-to-end script."""
import os
import pty


def fork_in_terminal(environment, argv):
    """Forks a child on a new pseudo-terminal that execs argv (argv[0] a path), and returns
    (pid, fd): the child's pid and this side of the terminal. The child sees a plain xterm: TERM
    is xterm-256color, and no display, no colour claim and no terminal multiplexer is inherited;
    environment is set on top of that."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            for variable in ("DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "TMUX", "STY"):
                os.environ.pop(variable, None)
            os.environ.update({"TERM": "xterm-256color", **environment})
            os.execv(argv[0], argv)
        finally:
            os._exit(127)  # never back into the script's own code in the child
    return pid, fd
