#include "machine/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/failure.h"

namespace Files {

namespace {

// Refusals while looking up, creating or renaming directory entries mean something else than
// the same refusal while the bytes are stored: no space for a new entry is "too many files",
// no space for the bytes is "disk full".
enum class Step { NAMING, STORING };

struct Refusal {
    int error;
    FailureCode naming;
    FailureCode storing;
};

// How the host's refusals map onto the program's failures. An error not listed here is reported
// as a device error.
const Refusal REFUSALS[] = {
    // A directory named in the path is missing, is a file, or cannot be followed.
    {ENOENT, PATH_NOT_FOUND, PATH_NOT_FOUND},
    {ENOTDIR, PATH_NOT_FOUND, PATH_NOT_FOUND},
    {ELOOP, PATH_NOT_FOUND, PATH_NOT_FOUND},
    // Access refused: no permission, a directory of that name, a directory in the way.
    {EACCES, PATH_FILE_ACCESS_ERROR, PATH_FILE_ACCESS_ERROR},
    {EPERM, PATH_FILE_ACCESS_ERROR, PATH_FILE_ACCESS_ERROR},
    {EISDIR, PATH_FILE_ACCESS_ERROR, PATH_FILE_ACCESS_ERROR},
    {EEXIST, PATH_FILE_ACCESS_ERROR, PATH_FILE_ACCESS_ERROR},
    {ENOTEMPTY, PATH_FILE_ACCESS_ERROR, PATH_FILE_ACCESS_ERROR},
    {EXDEV, PATH_FILE_ACCESS_ERROR, PATH_FILE_ACCESS_ERROR},
    // A write-protected file system, or a file that another program holds.
    {EROFS, PERMISSION_DENIED, PERMISSION_DENIED},
    {ETXTBSY, PERMISSION_DENIED, PERMISSION_DENIED},
    {EAGAIN, PERMISSION_DENIED, PERMISSION_DENIED},
    {EWOULDBLOCK, PERMISSION_DENIED, PERMISSION_DENIED},
    {EBUSY, PERMISSION_DENIED, PERMISSION_DENIED},
    // Out of room: for a new directory entry, or for the bytes.
    {ENOSPC, TOO_MANY_FILES, DISK_FULL},
    {EDQUOT, TOO_MANY_FILES, DISK_FULL},
    {EFBIG, DISK_FULL, DISK_FULL},
    {EMLINK, TOO_MANY_FILES, TOO_MANY_FILES},
    {EMFILE, TOO_MANY_FILES, TOO_MANY_FILES},
    {ENFILE, TOO_MANY_FILES, TOO_MANY_FILES},
    // Names the file system will not take (some refuse characters with EINVAL or EILSEQ).
    {ENAMETOOLONG, BAD_FILE_NAME, BAD_FILE_NAME},
    {EILSEQ, BAD_FILE_NAME, DEVICE_IO_ERROR},
    {EINVAL, BAD_FILE_NAME, DEVICE_IO_ERROR},
    // The device itself.
    {ENXIO, DEVICE_UNAVAILABLE, DEVICE_UNAVAILABLE},
    {ENODEV, DEVICE_UNAVAILABLE, DEVICE_UNAVAILABLE},
    {ENOMEDIUM, DISK_NOT_READY, DISK_NOT_READY},
    {EMEDIUMTYPE, DISK_MEDIA_ERROR, DISK_MEDIA_ERROR},
    {EIO, DEVICE_IO_ERROR, DEVICE_IO_ERROR},
};

constexpr int MAX_LINK_HOPS = 40;
constexpr unsigned MAX_TEMPORARY_ATTEMPTS = 100;
constexpr size_t TEMPORARY_BASE_CHARACTERS = 32;  // keeps the temporary name within NAME_MAX

// The file in progress. close_all may run from a signal handler: it touches only the flags, the
// descriptor and the fixed buffer of the temporary name.
struct Progress {
    int fd = -1;
    volatile sig_atomic_t temporary_exists = 0;
    volatile sig_atomic_t active = 0;
    char temporary_path[PATH_MAX] = {};
    std::string name;    // as the caller gave it
    std::string target;  // the host path that the file will replace or create
};

Progress progress;

FailureCode failure_for(int error, Step step) {
    for (const Refusal& refusal : REFUSALS)
        if (refusal.error == error) return step == Step::NAMING ? refusal.naming : refusal.storing;
    return DEVICE_IO_ERROR;
}

void discard_temporary() {
    if (progress.fd >= 0) {
        close(progress.fd);
        progress.fd = -1;
    }
    if (progress.temporary_exists) {
        unlink(progress.temporary_path);
        progress.temporary_exists = 0;
    }
}

// The temporary file goes at once; the name stays for the report until close_all.
[[noreturn]] void fail(FailureCode code, const SourceSite& where) {
    discard_temporary();
    raise_failure(code, where);
}

[[noreturn]] void fail_with_error(int error, Step step, const SourceSite& where) {
    fail(failure_for(error, step), where);
}

[[noreturn]] void fail_with_errno(Step step, const SourceSite& where) {
    fail_with_error(errno, step, where);
}

bool is_forbidden_character(unsigned char ch) {
    return ch < 32 || std::strchr("\"|+,;<=>[]*?", ch) != nullptr;
}

bool is_ascii_letter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool names_drive(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' && is_ascii_letter(name[0]);
}

void check_name(const std::string& name, const SourceSite& where) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (is_forbidden_character(static_cast<unsigned char>(name[i]))) fail(BAD_FILE_NAME, where);
        if (name[i] == ':' && !(i == 1 && names_drive(name))) fail(BAD_FILE_NAME, where);
    }
    size_t last_separator = name.find_last_of("\\/:");
    size_t last_part = last_separator == std::string::npos ? 0 : last_separator + 1;
    if (last_part == name.size() || name[last_part] == '.') fail(BAD_FILE_NAME, where);
    // No drive letters here: any drive named is one that does not exist.
    if (names_drive(name)) fail(DEVICE_UNAVAILABLE, where);
}

std::string host_path(const std::string& name) {
    std::string path = name;
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    return path;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string last_part_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name that is a symbolic link saves into the file that it points to, so the link stays a
// link; a dangling link gets its target created.
std::string resolve_links(std::string path, const SourceSite& where) {
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            // Nothing there yet; a missing directory shows when the file is created.
            if (errno == ENOENT) return path;
            fail_with_errno(Step::NAMING, where);
        }
        if (!S_ISLNK(status.st_mode)) return path;
        char link[PATH_MAX];
        ssize_t length = readlink(path.c_str(), link, sizeof link);
        if (length < 0) fail_with_errno(Step::NAMING, where);
        if (length == 0) fail_with_error(ENOENT, Step::NAMING, where);
        if (static_cast<size_t>(length) >= sizeof link)
            fail_with_error(ENAMETOOLONG, Step::NAMING, where);
        std::string next(link, static_cast<size_t>(length));
        path = next[0] == '/' ? next : directory_of(path) + "/" + next;
    }
    fail_with_error(ELOOP, Step::NAMING, where);
}

// True when a file is at the path; only a plain file may be replaced.
bool look_up(const std::string& path, struct stat& status, const SourceSite& where) {
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return false;
        fail_with_errno(Step::NAMING, where);
    }
    if (!S_ISREG(status.st_mode)) fail(PATH_FILE_ACCESS_ERROR, where);
    return true;
}

bool is_locked_by_another(int fd) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return true;
    return flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// An existing file is only replaced when we could have written it in place: a read-only file,
// a read-only file system or a file locked by another program refuses the save.
void check_replaceable(const std::string& path, const SourceSite& where) {
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail_with_errno(Step::NAMING, where);
    bool locked = is_locked_by_another(fd);
    close(fd);
    if (locked) fail_with_error(EWOULDBLOCK, Step::NAMING, where);
}

void create_temporary(const std::string& target, const SourceSite& where) {
    const std::string directory = directory_of(target);
    const std::string base = last_part_of(target).substr(0, TEMPORARY_BASE_CHARACTERS);
    for (unsigned attempt = 0; attempt < MAX_TEMPORARY_ATTEMPTS; ++attempt) {
        int length = std::snprintf(progress.temporary_path, sizeof progress.temporary_path,
                                   "%s/.%s.%ld.%u.tmp", directory.c_str(), base.c_str(),
                                   static_cast<long>(getpid()), attempt);
        if (length < 0 || static_cast<size_t>(length) >= sizeof progress.temporary_path)
            fail_with_error(ENAMETOOLONG, Step::NAMING, where);
        // A new file gets the mode that the umask gives any new file.
        int fd = open(progress.temporary_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd >= 0) {
            progress.fd = fd;
            progress.temporary_exists = 1;
            return;
        }
        if (errno != EEXIST && errno != EINTR) fail_with_errno(Step::NAMING, where);
    }
    fail_with_error(EEXIST, Step::NAMING, where);
}

// The replacement keeps the permission bits of the file it replaces, and its owner and group
// where we may give them (only root may give a file away; failing that it stays ours).
void keep_attributes(const struct stat& replaced, const SourceSite& where) {
    if (replaced.st_uid != geteuid() || replaced.st_gid != getegid())
        if (fchown(progress.fd, replaced.st_uid, replaced.st_gid) != 0)
            (void)!fchown(progress.fd, static_cast<uid_t>(-1), replaced.st_gid);
    if (fchmod(progress.fd, replaced.st_mode & 0777) != 0) fail_with_errno(Step::NAMING, where);
}

// Makes the rename durable. Some file systems cannot sync a directory, and a directory we may
// not read cannot be opened for it: the file is in place either way.
void sync_directory(const std::string& directory, const SourceSite& where) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int result = fsync(fd);
    int error = errno;
    close(fd);
    if (result != 0 && error != EINVAL) fail_with_error(error, Step::STORING, where);
}

}  // namespace

void begin_file(const std::string& name, SourceSite where) {
    close_all();
    progress.name = name;
    progress.active = 1;
    check_name(name, where);
    const std::string target = resolve_links(host_path(name), where);
    struct stat replaced;
    bool replacing = look_up(target, replaced, where);
    if (replacing) check_replaceable(target, where);
    create_temporary(target, where);
    if (replacing) keep_attributes(replaced, where);
    progress.target = target;
}

void write_bytes(const uint8_t* bytes, size_t count, SourceSite where) {
    size_t done = 0;
    while (done < count) {
        ssize_t written = write(progress.fd, bytes + done, count - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail_with_errno(Step::STORING, where);
        }
        // A short write is followed by one for the rest, which gives the reason (no space).
        if (written == 0) fail(DISK_FULL, where);
        done += static_cast<size_t>(written);
    }
}

void finish_file(SourceSite where) {
    while (fsync(progress.fd) != 0)
        if (errno != EINTR) fail_with_errno(Step::STORING, where);
    int fd = progress.fd;
    progress.fd = -1;
    // The descriptor is gone even when close reports an error, but the error may be a lost write.
    if (close(fd) != 0 && errno != EINTR) fail_with_errno(Step::STORING, where);
    if (rename(progress.temporary_path, progress.target.c_str()) != 0)
        fail_with_errno(Step::NAMING, where);
    progress.temporary_exists = 0;
    sync_directory(directory_of(progress.target), where);
    progress.active = 0;
}

void close_all() {
    discard_temporary();
    progress.active = 0;
}

const std::string& current_name() {
    static const std::string none;
    return progress.active ? progress.name : none;
}

}  // namespace Files
