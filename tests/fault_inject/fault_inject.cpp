// A fault-injection shim for the end-to-end tests, loaded with LD_PRELOAD. It watches the
// descriptors that the program opens on files and folders (not on /dev, /proc or /sys) and the
// renames (rename, renameat, renameat2), and makes one chosen call fail the way a failing disk
// would:
//
//   MORVIK_FAULT_CALL    write, fsync, rename, close or link: the kind of call to fail
//   MORVIK_FAULT_AT      N: the N-th call of that kind (counted from 1) fails
//   MORVIK_FAULT_ERRNO   the error it fails with, EIO (the default), ENOSPC or a number
//   MORVIK_FAULT_REPORT  a file that gets one line when the failure is made:
//                        "injected <call> <N> <path>", the path that the descriptor was opened
//                        with (the new name for a rename)
//   MORVIK_FAULT_DELAY_US  microseconds to sleep before each watched write (slows a save down)
//   MORVIK_FAULT_HOLD_CREATE_US  microseconds to hold each creation of a new file (an open with
//                        O_CREAT and O_EXCL that made one) before it returns, after reporting
//                        "created <path>" to MORVIK_FAULT_REPORT: the moment between the file's
//                        making and the program's knowing of it, for a signal to be sent in;
//                        a link that gives an unnamed file (O_TMPFILE) its name is held alike
//   MORVIK_FAULT_NO_UNNAMED_FILES  1: an open with O_TMPFILE fails with EOPNOTSUPP, as on a file
//                        system without unnamed files
//
// An unnamed file is watched as "<folder>/(unnamed)" until a link from its /proc/self/fd entry
// names it; from then on under that name. A link is a call of its own kind, "link".
//
// Only write, fsync, rename and link calls and closes of watched descriptors are counted. A failing
// write, fsync or rename does nothing; a failing close still releases the descriptor, as close
// does on Linux whatever it reports. A bad value gets one line on standard error and the
// default (no failure, no delay).
#ifdef _FORTIFY_SOURCE
#undef _FORTIFY_SOURCE  // its inline wrappers of open would stand in the way of ours
#endif
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

enum Call { WRITE, FSYNC, RENAME, CLOSE, LINK, CALL_KINDS, NO_CALL = CALL_KINDS };
const char* const CALL_NAMES[CALL_KINDS] = {"write", "fsync", "rename", "close", "link"};

constexpr int WATCHED_FDS = 1024;
constexpr size_t PATH_CHARACTERS = 256;

struct Plan {
    int call = NO_CALL;
    long at = 0;
    int error = EIO;
    long delay_us = 0;
    long hold_create_us = 0;
    bool no_unnamed_files = false;
    const char* report = nullptr;
};

Plan plan;
long calls_made[CALL_KINDS];
// The path each watched descriptor was opened with; empty: not watched.
char watched[WATCHED_FDS][PATH_CHARACTERS];

using OpenFunction = int (*)(const char*, int, ...);
using OpenatFunction = int (*)(int, const char*, int, ...);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using FdFunction = int (*)(int);
using RenameFunction = int (*)(const char*, const char*);
using RenameatFunction = int (*)(int, const char*, int, const char*);
using Renameat2Function = int (*)(int, const char*, int, const char*, unsigned);
using ClosedirFunction = int (*)(DIR*);
using LinkatFunction = int (*)(int, const char*, int, const char*, int);

// The functions that ours stand in front of, looked up on first use: other libraries' start-up
// code may call them before this library's own start-up has run.
template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
OpenFunction real_open() {
    static const auto function = real<OpenFunction>("open");
    return function;
}
OpenFunction real_open64() {
    static const auto function = real<OpenFunction>("open64");
    return function;
}
OpenatFunction real_openat() {
    static const auto function = real<OpenatFunction>("openat");
    return function;
}
OpenatFunction real_openat64() {
    static const auto function = real<OpenatFunction>("openat64");
    return function;
}
WriteFunction real_write() {
    static const auto function = real<WriteFunction>("write");
    return function;
}
FdFunction real_fsync() {
    static const auto function = real<FdFunction>("fsync");
    return function;
}
FdFunction real_close() {
    static const auto function = real<FdFunction>("close");
    return function;
}
RenameFunction real_rename() {
    static const auto function = real<RenameFunction>("rename");
    return function;
}
RenameatFunction real_renameat() {
    static const auto function = real<RenameatFunction>("renameat");
    return function;
}
Renameat2Function real_renameat2() {
    static const auto function = real<Renameat2Function>("renameat2");
    return function;
}
LinkatFunction real_linkat() {
    static const auto function = real<LinkatFunction>("linkat");
    return function;
}
ClosedirFunction real_closedir() {
    static const auto function = real<ClosedirFunction>("closedir");
    return function;
}

void complain(const char* variable, const char* value) {
    std::fprintf(stderr, "fault_inject: bad %s '%s', ignored\n", variable, value);
}

bool read_number(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < 0) return false;
    value = parsed;
    return true;
}

int call_named(const char* name) {
    for (int call = 0; call < CALL_KINDS; ++call)
        if (std::strcmp(name, CALL_NAMES[call]) == 0) return call;
    return NO_CALL;
}

bool error_named(const char* name, int& error) {
    long number = 0;
    if (std::strcmp(name, "EIO") == 0)
        error = EIO;
    else if (std::strcmp(name, "ENOSPC") == 0)
        error = ENOSPC;
    else if (read_number(name, number) && number > 0)
        error = static_cast<int>(number);
    else
        return false;
    return true;
}

__attribute__((constructor)) void read_plan() {
    const char* call = std::getenv("MORVIK_FAULT_CALL");
    const char* at = std::getenv("MORVIK_FAULT_AT");
    const char* error = std::getenv("MORVIK_FAULT_ERRNO");
    const char* delay = std::getenv("MORVIK_FAULT_DELAY_US");
    const char* hold = std::getenv("MORVIK_FAULT_HOLD_CREATE_US");
    const char* no_unnamed = std::getenv("MORVIK_FAULT_NO_UNNAMED_FILES");
    plan.report = std::getenv("MORVIK_FAULT_REPORT");
    if (call != nullptr) {
        plan.call = call_named(call);
        if (plan.call == NO_CALL) complain("MORVIK_FAULT_CALL", call);
    }
    if (at != nullptr && (!read_number(at, plan.at) || plan.at == 0)) {
        complain("MORVIK_FAULT_AT", at);
        plan.call = NO_CALL;
    }
    if (error != nullptr && !error_named(error, plan.error)) {
        complain("MORVIK_FAULT_ERRNO", error);
        plan.error = EIO;
    }
    if (delay != nullptr && !read_number(delay, plan.delay_us)) {
        complain("MORVIK_FAULT_DELAY_US", delay);
        plan.delay_us = 0;
    }
    if (hold != nullptr && !read_number(hold, plan.hold_create_us)) {
        complain("MORVIK_FAULT_HOLD_CREATE_US", hold);
        plan.hold_create_us = 0;
    }
    if (no_unnamed != nullptr) {
        plan.no_unnamed_files = std::strcmp(no_unnamed, "1") == 0;
        if (std::strcmp(no_unnamed, "0") != 0 && !plan.no_unnamed_files)
            complain("MORVIK_FAULT_NO_UNNAMED_FILES", no_unnamed);
    }
}

void append_to_report(const char* line, int length) {
    const int fd = real_open()(plan.report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (length > 0) (void)!real_write()(fd, line, static_cast<size_t>(length));
    real_close()(fd);
}

void write_report(Call call, const char* path) {
    if (plan.report == nullptr) return;
    char line[PATH_CHARACTERS + 64];
    append_to_report(line, std::snprintf(line, sizeof line, "injected %s %ld %s\n",
                                         CALL_NAMES[call], plan.at, path));
}

// Counts the call; true when it is the one to fail.
bool fails_now(Call call, const char* path) {
    ++calls_made[call];
    if (plan.call != call || calls_made[call] != plan.at) return false;
    write_report(call, path);
    return true;
}

bool is_watched(int fd) {
    return fd >= 0 && fd < WATCHED_FDS && watched[fd][0] != '\0';
}

bool is_device_path(const char* path) {
    return std::strncmp(path, "/dev/", 5) == 0 || std::strncmp(path, "/proc/", 6) == 0 ||
           std::strncmp(path, "/sys/", 5) == 0;
}

int watch(int fd, const char* path) {
    if (fd >= 0 && fd < WATCHED_FDS && !is_device_path(path)) {
        std::snprintf(watched[fd], PATH_CHARACTERS, "%s", path[0] != '\0' ? path : "?");
    }
    return fd;
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

void sleep_us(long us) {
    timespec pause{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void pause_before_write() {
    if (plan.delay_us > 0) sleep_us(plan.delay_us);
}

// Holds a creation that made a new file; errno is the call's own again afterwards.
int hold_if_created(int fd, int flags, const char* path) {
    if (fd < 0 || plan.hold_create_us <= 0 || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL))
        return fd;
    const int error = errno;
    if (plan.report != nullptr) {
        char line[PATH_CHARACTERS + 16];
        append_to_report(line, std::snprintf(line, sizeof line, "created %s\n", path));
    }
    sleep_us(plan.hold_create_us);
    errno = error;
    return fd;
}

// An open with O_TMPFILE where unnamed files are refused: fails as such a file system does.
bool refuses_unnamed(int flags) {
    if (!plan.no_unnamed_files || (flags & O_TMPFILE) != O_TMPFILE) return false;
    errno = EOPNOTSUPP;
    return true;
}

struct WatchedName {
    char text[PATH_CHARACTERS];
};

WatchedName watched_name(const char* path, int flags) {
    WatchedName name{};
    if ((flags & O_TMPFILE) == O_TMPFILE)
        std::snprintf(name.text, sizeof name.text, "%s/(unnamed)", path);
    else
        std::snprintf(name.text, sizeof name.text, "%s", path);
    return name;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return hold_if_created(watch(real_open()(path, flags, mode), path), flags, path);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return hold_if_created(watch(real_open64()(path, flags, mode), path), flags, path);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    if (refuses_unnamed(flags)) return -1;
    const int fd = real_openat()(directory, path, flags, mode);
    return hold_if_created(watch(fd, watched_name(path, flags).text), flags, path);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    if (refuses_unnamed(flags)) return -1;
    const int fd = real_openat64()(directory, path, flags, mode);
    return hold_if_created(watch(fd, watched_name(path, flags).text), flags, path);
}

// A link from /proc/self/fd/N names the unnamed file N: it is watched under its name, and the
// link is held like a creation.
int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept {
    int fd = -1;
    const bool names_descriptor = std::sscanf(from, "/proc/self/fd/%d", &fd) == 1;
    if (names_descriptor && is_watched(fd) && fails_now(LINK, to)) {
        errno = plan.error;
        return -1;
    }
    const int result = real_linkat()(from_folder, from, to_folder, to, flags);
    if (result != 0 || !names_descriptor || !is_watched(fd)) return result;
    std::snprintf(watched[fd], PATH_CHARACTERS, "%s", to);
    hold_if_created(fd, O_CREAT | O_EXCL, to);
    return result;
}

ssize_t write(int fd, const void* bytes, size_t count) {
    if (is_watched(fd)) {
        pause_before_write();
        if (fails_now(WRITE, watched[fd])) {
            errno = plan.error;
            return -1;
        }
    }
    return real_write()(fd, bytes, count);
}

int fsync(int fd) {
    if (is_watched(fd) && fails_now(FSYNC, watched[fd])) {
        errno = plan.error;
        return -1;
    }
    return real_fsync()(fd);
}

int rename(const char* from, const char* to) noexcept {
    if (fails_now(RENAME, to)) {
        errno = plan.error;
        return -1;
    }
    return real_rename()(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
    if (fails_now(RENAME, to)) {
        errno = plan.error;
        return -1;
    }
    return real_renameat()(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned flags) noexcept {
    if (fails_now(RENAME, to)) {
        errno = plan.error;
        return -1;
    }
    return real_renameat2()(from_folder, from, to_folder, to, flags);
}

// A folder read through fdopendir is closed by closedir, which libc does without our close: the
// descriptor is no longer watched, and the call is not counted.
int closedir(DIR* folder) {
    const int fd = dirfd(folder);
    if (fd >= 0 && fd < WATCHED_FDS) watched[fd][0] = '\0';
    return real_closedir()(folder);
}

int close(int fd) {
    if (!is_watched(fd)) return real_close()(fd);
    const bool fail = fails_now(CLOSE, watched[fd]);
    watched[fd][0] = '\0';
    const int result = real_close()(fd);
    if (!fail) return result;
    errno = plan.error;
    return -1;
}

}  // extern "C"
