#include "machine/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/failure.h"
#include "base/printable_text.h"
#include "machine/failure_note.h"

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

// Our saves that write a file in place hold a write lock on this one byte, far beyond any
// picture, so that two of them never write the same file at once. The check for locks of other
// programs looks at every byte below it, and so never takes one of our saves for one.
constexpr off_t OUR_LOCK_BYTE = std::numeric_limits<off_t>::max() - 1;

// The file in progress. close_all may run from a signal handler: it touches only the flags, the
// descriptors and the fixed buffer of the temporary name.
struct Progress {
    int fd = -1;           // what the bytes go to: the temporary file, or the old file itself
    int existing_fd = -1;  // the file to be replaced, open while it is checked
    int folder_fd = -1;    // the file's folder (O_PATH): every name is looked up from it
    volatile sig_atomic_t temporary_exists = 0;
    volatile sig_atomic_t active = 0;
    bool in_place = false;
    // Where the next bytes go and the farthest point written: they differ once seek_to has
    // gone back into the file.
    uint64_t position = 0;
    uint64_t length = 0;
    bool unnamed = false;  // the bytes go to a file without a name yet (O_TMPFILE)
    char temporary_name[NAME_MAX + 1] = {};
    std::string name;        // as the caller gave it
    std::string leaf;        // the file's own name in its folder
    std::string found_path;  // the name's folders and file as they were found, "/" between
    // The last file put in place, as found_path had it.
    std::string saved_path;
    // The last failure's reason, kept past close_all for the closing line.
    int error = 0;
    // The file system of a save that ran out of room or whose device failed: a spare file is
    // not put there.
    bool device_failed = false;
    dev_t failed_device = 0;
};

Progress progress;

FailureCode failure_for(int error, Step step) {
    for (const Refusal& refusal : REFUSALS)
        if (refusal.error == error) return step == Step::NAMING ? refusal.naming : refusal.storing;
    return DEVICE_IO_ERROR;
}

void close_descriptor(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void discard_temporary() {
    close_descriptor(progress.fd);
    close_descriptor(progress.existing_fd);
    if (progress.temporary_exists) {
        unlinkat(progress.folder_fd, progress.temporary_name, 0);
        progress.temporary_exists = 0;
    }
    close_descriptor(progress.folder_fd);
}

// The temporary file goes at once; the name stays for the report until close_all. The line
// after the report gives the reason in plain words: ours where the host's would not say it.
// Failures that the file system itself gives, whatever the name: no room, or the device.
bool is_device_failure(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EIO:
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
        case EMEDIUMTYPE:
            return true;
        default:
            return false;
    }
}

void note_failed_device(int error) {
    struct stat folder;
    if (progress.folder_fd < 0 || !is_device_failure(error) ||
        fstat(progress.folder_fd, &folder) != 0)
        return;
    progress.device_failed = true;
    progress.failed_device = folder.st_dev;
}

[[noreturn]] void fail(FailureCode code, int error, const SourceSite& where,
                       const char* reason = nullptr) {
    progress.error = error;
    note_failed_device(error);
    discard_temporary();
    Machine::note_failure("cannot save %s: %s", printable_text(progress.name).c_str(),
                          reason != nullptr ? reason : std::strerror(error));
    raise_failure(code, where);
}

[[noreturn]] void fail_with_error(int error, Step step, const SourceSite& where) {
    fail(failure_for(error, step), error, where);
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

// Why a name breaks the naming rules, if it does.
struct NameProblem {
    FailureCode code;
    int error;
    const char* reason;
};

bool find_name_problem(const std::string& name, NameProblem& problem) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (is_forbidden_character(static_cast<unsigned char>(name[i]))) {
            problem = {BAD_FILE_NAME, EINVAL,
                       "a file name may not hold a control character or any of \" | + , ; < = > "
                       "[ ] * ?"};
            return true;
        }
        if (name[i] == ':' && !(i == 1 && names_drive(name))) {
            problem = {BAD_FILE_NAME, EINVAL, "a ':' may only follow a drive letter"};
            return true;
        }
    }
    size_t last_separator = name.find_last_of("\\/:");
    size_t last_part = last_separator == std::string::npos ? 0 : last_separator + 1;
    if (last_part == name.size() || name[last_part] == '.') {
        problem = {BAD_FILE_NAME, EINVAL,
                   "the file's own name is empty or begins with a full stop"};
        return true;
    }
    // No drive letters here: any drive named is one that does not exist.
    if (names_drive(name)) {
        problem = {DEVICE_UNAVAILABLE, ENODEV, "there are no drive letters here"};
        return true;
    }
    return false;
}

void check_name(const std::string& name, const SourceSite& where) {
    NameProblem problem{};
    if (find_name_problem(name, problem)) fail(problem.code, problem.error, where, problem.reason);
}

std::string host_path(const std::string& name) {
    std::string path = name;
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    return path;
}

// ---- finding the file: one name at a time ------------------------------------------------

// One name on the way to the file: from the caller's name (which may be matched without regard
// to case) or from the text of a link (taken as it is).
struct PathPart {
    std::string text;
    bool from_name;
};

// Adds the parts of a path to those still to walk, which are kept last one first, so that the
// parts of a link come before the rest of the path.
void push_parts(std::vector<PathPart>& pending, const std::string& path, bool from_name) {
    std::vector<PathPart> parts;
    size_t begin = 0;
    while (begin < path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        if (end > begin) parts.push_back({path.substr(begin, end - begin), from_name});
        begin = end + 1;
    }
    // A path that ends in a separator names a directory.
    if (path.empty() || path.back() == '/') parts.push_back({".", from_name});
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

void add_found_part(const std::string& part) {
    if (!progress.found_path.empty() && progress.found_path.back() != '/')
        progress.found_path.push_back('/');
    progress.found_path += part;
}

void enter_folder(int fd) {
    close_descriptor(progress.folder_fd);
    progress.folder_fd = fd;
}

void enter_start_folder(bool absolute, const SourceSite& where) {
    const int fd = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail_with_errno(Step::NAMING, where);
    enter_folder(fd);
}

// 0, or why nothing can be seen under the name in the current folder. Links are not followed.
int look_at(const std::string& name, struct stat& status) {
    return fstatat(progress.folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

char ascii_lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool same_ignoring_case(const char* entry, const std::string& name) {
    size_t i = 0;
    for (; entry[i] != '\0' && i < name.size(); ++i)
        if (ascii_lower(entry[i]) != ascii_lower(name[i])) return false;
    return entry[i] == '\0' && i == name.size();
}

// Replaces the name by the entry of the folder that matches it without regard to case, the first
// in byte order when several do; false when none does or the folder cannot be read.
bool match_without_case(int folder_fd, std::string& name) {
    const int fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        close(fd);
        return false;
    }
    std::string best;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (!same_ignoring_case(entry->d_name, name)) continue;
        if (!found || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
        found = true;
    }
    closedir(folder);
    if (found) name = best;
    return found;
}

// Sticky and writable by all, like /tmp: everyone may put names here.
bool is_shared_folder(const struct stat& folder) {
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

struct stat current_folder_status(const SourceSite& where) {
    struct stat folder;
    if (fstat(progress.folder_fd, &folder) != 0) fail_with_errno(Step::NAMING, where);
    return folder;
}

// The kernel's rule for protected links, kept whatever the system's setting: in a shared folder
// a link is followed only when it belongs to this user or to the folder's owner. Anyone else's
// link there may have been planted to make us write over a file of their choosing.
bool may_follow(const struct stat& link, const SourceSite& where) {
    const struct stat folder = current_folder_status(where);
    return !is_shared_folder(folder) || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

std::string read_link(const std::string& name, const SourceSite& where) {
    char text[PATH_MAX];
    const ssize_t length = readlinkat(progress.folder_fd, name.c_str(), text, sizeof text);
    if (length < 0) fail_with_errno(Step::NAMING, where);
    if (length == 0) fail_with_error(ENOENT, Step::NAMING, where);
    if (static_cast<size_t>(length) >= sizeof text)
        fail_with_error(ENAMETOOLONG, Step::NAMING, where);
    return std::string(text, static_cast<size_t>(length));
}

// Walks the path one name at a time from the current or the root folder, following every link
// itself so that the rule above holds for each one, and leaves progress.folder_fd on the file's
// folder and progress.leaf on its name there. True when something is under that name; `found`
// then holds its status (a link would have been followed, so it is none).
bool find_place(const std::string& path, bool any_case, struct stat& found,
                const SourceSite& where) {
    std::vector<PathPart> pending;
    push_parts(pending, path, true);
    const bool absolute = !path.empty() && path[0] == '/';
    progress.found_path.assign(absolute ? 1 : 0, '/');
    enter_start_folder(absolute, where);
    int links_followed = 0;
    while (true) {
        PathPart part = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        int error = look_at(part.text, found);
        if (error == ENOENT && any_case && part.from_name &&
            match_without_case(progress.folder_fd, part.text))
            error = look_at(part.text, found);
        // The parts of links are left out: the kernel follows the links of the path as found.
        if (part.from_name) add_found_part(part.text);
        if (error != 0) {
            if (error == ENOENT && last) {
                progress.leaf = part.text;
                return false;
            }
            fail_with_error(error, Step::NAMING, where);
        }
        if (S_ISLNK(found.st_mode)) {
            if (++links_followed > MAX_LINK_HOPS) fail_with_error(ELOOP, Step::NAMING, where);
            if (!may_follow(found, where))
                fail(failure_for(EACCES, Step::NAMING), EACCES, where,
                     "it leads through another user's link in a shared folder");
            const std::string text = read_link(part.text, where);
            if (text[0] == '/') enter_start_folder(true, where);
            push_parts(pending, text, false);
            continue;
        }
        if (last) {
            progress.leaf = part.text;
            return true;
        }
        if (!S_ISDIR(found.st_mode)) fail_with_error(ENOTDIR, Step::NAMING, where);
        const int next = openat(progress.folder_fd, part.text.c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) fail_with_errno(Step::NAMING, where);
        enter_folder(next);
    }
}

// ---- the file to be replaced ---------------------------------------------------------------

// Opens the existing file for writing: only a file that we could have written in place is
// replaced, so a read-only file, a read-only file system or a program running from the file
// refuses the save. Only a plain file may be replaced; what was opened is what counts, since the
// name may have changed hands since it was looked at.
void open_existing(const struct stat& found, struct stat& status, const SourceSite& where) {
    if (S_ISDIR(found.st_mode)) fail(PATH_FILE_ACCESS_ERROR, EISDIR, where);
    if (!S_ISREG(found.st_mode))
        fail(PATH_FILE_ACCESS_ERROR, EINVAL, where, "it is not a plain file");
    // Readable too where the file lets us, for read_back when it is written in place.
    constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    progress.existing_fd = openat(progress.folder_fd, progress.leaf.c_str(), O_RDWR | FLAGS);
    if (progress.existing_fd < 0 && errno == EACCES)
        progress.existing_fd = openat(progress.folder_fd, progress.leaf.c_str(), O_WRONLY | FLAGS);
    if (progress.existing_fd < 0) fail_with_errno(Step::NAMING, where);
    if (fstat(progress.existing_fd, &status) != 0) fail_with_errno(Step::NAMING, where);
    if (!S_ISREG(status.st_mode))
        fail(PATH_FILE_ACCESS_ERROR, EINVAL, where, "it is not a plain file");
}

// Another program holds the file when it has a record lock anywhere below our own byte, or an
// exclusive flock. The flock probe asks only for a shared lock, so that two of our saves probing
// at once never take each other's probe for a holder; a program that holds a shared flock is
// reading, and a replacement leaves what it reads alone.
bool is_locked_by_another(int fd) {
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = OUR_LOCK_BYTE;
    if (fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK) return true;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    flock(fd, LOCK_UN);
    return false;
}

// A file with other names keeps them only when it is written in place. Not in a shared folder:
// there the other name may be a stranger's link to a file of ours, so the name is replaced.
bool has_other_names(const struct stat& status, const SourceSite& where) {
    return status.st_nlink > 1 && !is_shared_folder(current_folder_status(where));
}

// Two of our saves writing one file in place take turns: the later one waits here until the
// earlier has finished. Where the file system keeps no locks they go ahead without.
void wait_for_our_other_saves(int fd) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = OUR_LOCK_BYTE;
    lock.l_len = 1;
    while (fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
}

void write_in_place() {
    progress.fd = progress.existing_fd;
    progress.existing_fd = -1;
    progress.in_place = true;
    wait_for_our_other_saves(progress.fd);
}

// ---- the temporary file --------------------------------------------------------------------

// getentropy fills the whole token or fails (it retries interrupted calls itself); unlike
// getrandom it is there in every C library we build with, WebAssembly's included.
uint64_t random_token(const SourceSite& where) {
    uint64_t token = 0;
    if (getentropy(&token, sizeof token) != 0) fail_with_errno(Step::NAMING, where);
    return token;
}

// Makes the file under progress.temporary_name and records that it exists, with the catchable
// signals held back meanwhile: a signal that ends the program then finds the file either not
// yet made or recorded for removal, never made and unknown. errno tells why when it was not made.
bool create_recorded_temporary() {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    // A new file gets the mode that the umask gives any new file. It is opened for reading too,
    // for a container format that reads back what it wrote (read_back).
    const int fd = openat(progress.folder_fd, progress.temporary_name,
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int error = errno;
    if (fd >= 0) {
        progress.fd = fd;
        progress.temporary_exists = 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return fd >= 0;
}

// A hidden name beside the target that nobody can foretell, so that files made in advance under
// the names we might pick cannot keep a save from finding a free one.
void pick_temporary_name(const SourceSite& where) {
    const std::string base = progress.leaf.substr(0, TEMPORARY_BASE_CHARACTERS);
    std::snprintf(progress.temporary_name, sizeof progress.temporary_name, ".%s.%016" PRIx64 ".tmp",
                  base.c_str(), random_token(where));
}

#if defined(__linux__) && defined(O_TMPFILE)
// The file's own entry in /proc, through which an unnamed file is given a name.
void proc_path_of(int fd, char (&path)[32]) {
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

// Where the file system offers it, the bytes go to a file that has no name until it is whole,
// so that a kill at any moment of the writing leaves nothing behind. Only where it can be given
// its name later: through /proc (without it, only a privileged program may link a descriptor).
// Readable too, as the named temporary is, for read_back.
bool create_unnamed_temporary() {
    const int fd = openat(progress.folder_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    char path[32];
    proc_path_of(fd, path);
    if (access(path, F_OK) != 0) {
        close(fd);
        return false;
    }
    progress.fd = fd;
    progress.unnamed = true;
    return true;
}

// Gives the whole file its hidden name beside the target, with the catchable signals held back
// (as at a creation), so that the rename may put it in place; only the moment from here to the
// rename can leave it behind.
void name_unnamed_temporary(const SourceSite& where) {
    char path[32];
    proc_path_of(progress.fd, path);
    for (unsigned attempt = 0; attempt < MAX_TEMPORARY_ATTEMPTS; ++attempt) {
        pick_temporary_name(where);
        sigset_t all, before;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
        const int linked =
            linkat(AT_FDCWD, path, progress.folder_fd, progress.temporary_name, AT_SYMLINK_FOLLOW);
        const int error = errno;
        if (linked == 0) progress.temporary_exists = 1;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (linked == 0) {
            progress.unnamed = false;
            return;
        }
        if (error != EEXIST && error != EINTR) fail_with_error(error, Step::NAMING, where);
    }
    fail_with_error(EEXIST, Step::NAMING, where);
}
#else
bool create_unnamed_temporary() {
    return false;
}

void name_unnamed_temporary(const SourceSite&) {}
#endif

// True when the temporary file was made; false when the folder refuses new files and the caller
// may write the old file in place.
bool create_temporary(bool may_write_in_place, const SourceSite& where) {
    progress.unnamed = false;
    if (create_unnamed_temporary()) return true;
    for (unsigned attempt = 0; attempt < MAX_TEMPORARY_ATTEMPTS; ++attempt) {
        pick_temporary_name(where);
        if (create_recorded_temporary()) return true;
        if (errno == EEXIST || errno == EINTR) continue;
        if (may_write_in_place && (errno == EACCES || errno == EPERM)) return false;
        fail_with_errno(Step::NAMING, where);
    }
    fail_with_error(EEXIST, Step::NAMING, where);
}

// The replacement keeps the permission bits of the file it replaces, and its owner and group
// where we may set them (root may give a file to anyone, an owner only to a group of theirs;
// failing that it stays ours).
void keep_attributes(const struct stat& replaced, const SourceSite& where) {
    struct stat fresh;
    if (fstat(progress.fd, &fresh) != 0) fail_with_errno(Step::NAMING, where);
    if (fresh.st_uid != replaced.st_uid || fresh.st_gid != replaced.st_gid)
        if (fchown(progress.fd, replaced.st_uid, replaced.st_gid) != 0)
            (void)!fchown(progress.fd, static_cast<uid_t>(-1), replaced.st_gid);
    if (fchmod(progress.fd, replaced.st_mode & 0777) != 0) fail_with_errno(Step::NAMING, where);
}

// ---- finishing -----------------------------------------------------------------------------

// A file written in place may have been longer than the new bytes.
void cut_to_written_length(const SourceSite& where) {
    const auto length = static_cast<off_t>(progress.length);
    while (ftruncate(progress.fd, length) != 0)
        if (errno != EINTR) fail_with_errno(Step::STORING, where);
}

void sync_file(const SourceSite& where) {
    while (fsync(progress.fd) != 0)
        if (errno != EINTR) fail_with_errno(Step::STORING, where);
}

void close_file(const SourceSite& where) {
    int fd = progress.fd;
    progress.fd = -1;
    // The descriptor is gone even when close reports an error, but the error may be a lost write.
    if (close(fd) != 0 && errno != EINTR) fail_with_errno(Step::STORING, where);
}

// Makes the rename durable. Some file systems cannot sync a directory, and a directory we may
// not read cannot be opened for it: the file is in place either way.
void sync_folder(const SourceSite& where) {
    const int fd = openat(progress.folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const int result = fsync(fd);
    const int error = errno;
    close(fd);
    if (result != 0 && error != EINVAL) fail_with_error(error, Step::STORING, where);
}

void begin(const std::string& name, bool any_case, const SourceSite& where) {
    close_all();
    progress.name = name;
    progress.saved_path.clear();
    progress.in_place = false;
    progress.position = progress.length = 0;
    progress.active = 1;
    check_name(name, where);
    struct stat found;
    if (!find_place(host_path(name), any_case, found, where)) {
        create_temporary(false, where);
        return;
    }
    struct stat existing;
    open_existing(found, existing, where);
    if (is_locked_by_another(progress.existing_fd))
        fail(failure_for(EWOULDBLOCK, Step::NAMING), EWOULDBLOCK, where,
             "another program holds it locked");
    if (has_other_names(existing, where) || !create_temporary(true, where)) {
        write_in_place();
        return;
    }
    keep_attributes(existing, where);
    close_descriptor(progress.existing_fd);
}

// ---- names that a later save may take -----------------------------------------------------

// True when a new file of `bytes` may be made in the folder now: it is still there (the working
// folder may have been removed meanwhile), it may be written, it has the room, and it is not on
// the file system where the last save ran out of room or failed.
bool folder_takes(int folder_fd, uint64_t bytes) {
    struct stat folder;
    struct statvfs room;
    if (fstat(folder_fd, &folder) != 0 || folder.st_nlink == 0 || fstatvfs(folder_fd, &room) != 0)
        return false;
    if (progress.device_failed && folder.st_dev == progress.failed_device) return false;
    if (faccessat(folder_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
    return static_cast<uint64_t>(room.f_bavail) * room.f_frsize >= bytes;
}

// The folder of that path (the working folder for a name without one), opened to look in.
int open_folder(const std::string& folder) {
    return open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string joined(const std::string& folder, const std::string& leaf) {
    if (folder.empty()) return leaf;
    return folder.back() == '/' ? folder + leaf : folder + "/" + leaf;
}

// "MORVIK.TGA" for 0, "MORVIK7.TGA" for 7: the number before the extension.
std::string numbered(const std::string& name, unsigned number) {
    if (number == 0) return name;
    const size_t dot = name.rfind('.');
    const size_t at = dot == std::string::npos ? name.size() : dot;
    return name.substr(0, at) + std::to_string(number) + name.substr(at);
}

bool is_free(int folder_fd, const std::string& leaf) {
    struct stat status;
    return fstatat(folder_fd, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace

void open_standard_descriptors() {
    // open gives the lowest free number: each closed one in turn, since those below are open.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        // Without /dev/null (a bare chroot) any descriptor holds the number; it reads and writes
        // nothing, as a closed one would.
        if (opened < 0) opened = open("/", O_PATH | O_DIRECTORY);
        if (opened < 0) raise_failure(DEVICE_UNAVAILABLE);
    }
}

void begin_file(const std::string& name, SourceSite where) {
    begin(name, false, where);
}

void begin_file_any_case(const std::string& name, SourceSite where) {
    begin(name, true, where);
}

void try_file(const std::string& name, SourceSite where) {
    begin(name, false, where);
    // Nothing was written, yet a device that reports an error on the close would lose the real
    // file's bytes the same way.
    const int fd = progress.fd;
    progress.fd = -1;
    if (close(fd) != 0 && errno != EINTR) fail_with_errno(Step::STORING, where);
    close_all();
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
        if (written == 0) fail(DISK_FULL, ENOSPC, where);
        done += static_cast<size_t>(written);
    }
    progress.position += count;
    progress.length = std::max(progress.length, progress.position);
}

void seek_to(uint64_t offset, SourceSite where) {
    if (lseek(progress.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        fail_with_errno(Step::STORING, where);
    progress.position = offset;
}

size_t read_back(uint64_t offset, uint8_t* bytes, size_t count, SourceSite where) {
    // A file written in place may hold old bytes beyond the new ones: they are not the file's.
    if (offset >= progress.length) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, progress.length - offset));
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(progress.fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail_with_errno(Step::STORING, where);
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void finish_file(SourceSite where) {
    if (progress.in_place) cut_to_written_length(where);
    sync_file(where);
    // An unnamed file is named and renamed at once, its descriptor closed only afterwards, so
    // that a kill can leave its hidden name only between those two calls.
    const bool unnamed = progress.unnamed;
    if (unnamed)
        name_unnamed_temporary(where);
    else
        close_file(where);
    if (progress.in_place) {
        progress.saved_path = progress.found_path;
    } else {
        if (renameat(progress.folder_fd, progress.temporary_name, progress.folder_fd,
                     progress.leaf.c_str()) != 0)
            fail_with_errno(Step::NAMING, where);
        progress.temporary_exists = 0;
        // In place from here on, even should the folder's sync or the close fail.
        progress.saved_path = progress.found_path;
        if (unnamed) close_file(where);
        sync_folder(where);
    }
    close_descriptor(progress.folder_fd);
    progress.active = 0;
}

void close_all() {
    discard_temporary();
    progress.active = 0;
}

int open_plain_file(const char* name, std::string& why) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        why = std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        why = "not a plain file";
        return -1;
    }
    return fd;
}

const std::string& current_name() {
    static const std::string none;
    return progress.active ? progress.name : none;
}

int last_error() {
    return progress.error;
}

const std::string& saved_path() {
    return progress.saved_path;
}

std::string writable_path(const std::string& name, uint64_t bytes) {
    NameProblem problem{};
    if (find_name_problem(name, problem)) return {};
    const std::string path = host_path(name);
    std::vector<PathPart> pending;
    push_parts(pending, path, true);
    std::string found(path[0] == '/' ? 1 : 0, '/');
    int folder_fd = open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (folder_fd >= 0) {
        std::string part = std::move(pending.back().text);
        pending.pop_back();
        struct stat status;
        if (fstatat(folder_fd, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            match_without_case(folder_fd, part);
        if (!found.empty() && found.back() != '/') found.push_back('/');
        found += part;
        if (pending.empty()) {
            // A new file, or a plain file that may be written over.
            const bool fits = folder_takes(folder_fd, bytes) &&
                              (fstatat(folder_fd, part.c_str(), &status, 0) != 0
                                   ? errno == ENOENT
                                   : S_ISREG(status.st_mode) &&
                                         faccessat(folder_fd, part.c_str(), W_OK, AT_EACCESS) == 0);
            close(folder_fd);
            return fits ? found : std::string();
        }
        const int next = openat(folder_fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder_fd);
        folder_fd = next;
    }
    return {};
}

std::string spare_path(const std::string& name, uint64_t bytes) {
    constexpr unsigned MAX_NUMBER = 99;
    std::vector<std::string> folders = {""};
    for (const char* variable : {"HOME", "TMPDIR"}) {
        const char* folder = std::getenv(variable);
        if (folder != nullptr && folder[0] == '/') folders.emplace_back(folder);
    }
    folders.emplace_back("/tmp");
    for (const std::string& folder : folders) {
        const int folder_fd = open_folder(folder);
        if (folder_fd < 0) continue;
        std::string path;
        NameProblem problem{};
        if (!find_name_problem(joined(folder, name), problem) && folder_takes(folder_fd, bytes)) {
            for (unsigned number = 0; number <= MAX_NUMBER && path.empty(); ++number)
                if (is_free(folder_fd, numbered(name, number)))
                    path = joined(folder, numbered(name, number));
        }
        close(folder_fd);
        if (!path.empty()) return path;
    }
    return name;
}

}  // namespace Files
