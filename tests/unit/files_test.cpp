#include "machine/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "driver/failure_report.h"
#include "machine/failure_note.h"
#include "render/batch_failure.h"
#include "work_directory.h"

namespace {

using ::testing::EndsWith;
using ::testing::ExitedWithCode;

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every name in a directory, hidden ones too: a temporary file left behind shows here.
std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::string picture_bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// Saves the bytes in two runs, the way the writer sends a header and then rows.
void save(const std::string& name, const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t first = std::min<size_t>(18, bytes.size());
    Files::begin_file(name);
    Files::write_bytes(data, first);
    Files::write_bytes(data + first, bytes.size() - first);
    Files::finish_file();
}

void save_any_case(const std::string& name, const std::string& bytes) {
    Files::begin_file_any_case(name);
    Files::write_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Files::finish_file();
}

// A save that is to fail, run where the death test can read its report on standard error.
void save_in_batch_mode(const std::string& name, const std::string& bytes) {
    BatchFailure::select("files_test");
    save(name, bytes);
}

struct stat status_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// The user that root becomes to act as a stranger, or whose files a stranger plants.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

void become_nobody() {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(NOGROUP) != 0 || setuid(NOBODY) != 0))
        std::abort();
}

// Whether this process can give up root for an ordinary user (not in every container).
bool can_run_as_nobody() {
    const pid_t child = fork();
    if (child == 0) _exit(setgid(NOGROUP) == 0 && setuid(NOBODY) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs the body in a child process in which a failed save ends with status 1; returns its pid.
template <class Body>
pid_t in_child(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        BatchFailure::select("files_test");
        body();
        _exit(0);
    }
    return child;
}

bool ended_well(pid_t child) {
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A save that fails where none should ends the test program at once, saying so.
[[noreturn]] void end_test_on_failure(FailureCode code) {
    std::fprintf(stderr, "unexpected failure: %s\n", failure_message(code));
    std::_Exit(1);
}

// A save that is to fail with the report morvik gives, and the line after it on standard error.
void save_at_the_console(const std::string& name, const std::string& bytes) {
    select_batch_failures(nullptr);
    save(name, bytes);
}

// Each test works in a fresh directory of its own, which is also the current directory.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work_.enter("morvik-files");
        select_batch_failures(end_test_on_failure);
    }
    void TearDown() override {
        select_batch_failures(nullptr);
        if (!mount_point_.empty()) umount2(mount_point_.c_str(), MNT_DETACH);
        work_.leave_and_remove();
    }
    // A small file system of its own below the test directory; false where we may not mount.
    bool mount_small_disk(const std::string& name, const char* options) {
        mkdir(name.c_str(), 0755);
        if (geteuid() != 0 || mount("tmpfs", name.c_str(), "tmpfs", 0, options) != 0) return false;
        mount_point_ = work_.path + "/" + name;
        return true;
    }
    WorkDirectory work_;
    std::string mount_point_;
};

using FilesDeathTest = FilesTest;

TEST_F(FilesTest, NewFileHoldsTheBytesWithTheUmaskMode) {
    const mode_t old_umask = umask(027);
    const std::string bytes = picture_bytes(192018);
    Files::begin_file("PIC.TGA");
    EXPECT_EQ(Files::current_name(), "PIC.TGA");
    // Nothing appears under the name before the file is finished.
    EXPECT_NE(access("PIC.TGA", F_OK), 0);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    Files::write_bytes(data, 18);
    Files::write_bytes(data + 18, bytes.size() - 18);
    Files::finish_file();
    umask(old_umask);
    EXPECT_EQ(Files::current_name(), "");
    EXPECT_EQ(read_whole("PIC.TGA"), bytes);
    EXPECT_EQ(mode_of("PIC.TGA"), 0640u);
    EXPECT_EQ(names_in("."), std::vector<std::string>{"PIC.TGA"});
}

TEST_F(FilesTest, ReplacesAnExistingFileWholeKeepingItsPermissionBits) {
    const std::string bytes = picture_bytes(192018);
    for (size_t old_size : {size_t{300000}, size_t{1000}}) {
        write_whole("PIC.TGA", std::string(old_size, 'x'));
        ASSERT_EQ(chmod("PIC.TGA", 0604), 0);
        save("PIC.TGA", bytes);
        EXPECT_EQ(read_whole("PIC.TGA"), bytes) << "over " << old_size << " bytes";
        EXPECT_EQ(mode_of("PIC.TGA"), 0604u);
    }
    EXPECT_EQ(names_in("."), std::vector<std::string>{"PIC.TGA"});
}

TEST_F(FilesTest, BothSlashesSeparateDirectories) {
    ASSERT_EQ(mkdir("A", 0755), 0);
    save("A\\B.TGA", "back");
    save("A/C.TGA", "forward");
    save(work_.path + "\\A\\D.TGA", "absolute");
    EXPECT_EQ(read_whole("A/B.TGA"), "back");
    EXPECT_EQ(read_whole("A/C.TGA"), "forward");
    EXPECT_EQ(read_whole("A/D.TGA"), "absolute");
    EXPECT_EQ(names_in("A"), (std::vector<std::string>{"B.TGA", "C.TGA", "D.TGA"}));
}

TEST_F(FilesTest, ALinkSavesIntoTheFileItPointsTo) {
    ASSERT_EQ(mkdir("real", 0755), 0);
    write_whole("real/OLD.TGA", "old picture");
    ASSERT_EQ(chmod("real/OLD.TGA", 0600), 0);
    ASSERT_EQ(symlink("real/OLD.TGA", "PIC.TGA"), 0);
    // A link to a link, and a link whose file does not exist yet.
    ASSERT_EQ(symlink("PIC.TGA", "TWICE.TGA"), 0);
    ASSERT_EQ(symlink("NEW.TGA", "real/DANGLING.TGA"), 0);

    save("PIC.TGA", "first");
    EXPECT_EQ(read_whole("real/OLD.TGA"), "first");
    save("TWICE.TGA", "second");
    EXPECT_EQ(read_whole("real/OLD.TGA"), "second");
    EXPECT_EQ(mode_of("real/OLD.TGA"), 0600u);
    save("real/DANGLING.TGA", "third");
    EXPECT_EQ(read_whole("real/NEW.TGA"), "third");

    struct stat status {};
    ASSERT_EQ(lstat("PIC.TGA", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(names_in("real"), (std::vector<std::string>{"DANGLING.TGA", "NEW.TGA", "OLD.TGA"}));
}

TEST_F(FilesTest, CloseAllAbandonsTheFileInProgress) {
    write_whole("PIC.TGA", "old picture");
    Files::begin_file("PIC.TGA");
    const uint8_t bytes[3] = {1, 2, 3};
    Files::write_bytes(bytes, 3);
    Files::close_all();
    Files::close_all();
    EXPECT_EQ(Files::current_name(), "");
    EXPECT_EQ(read_whole("PIC.TGA"), "old picture");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"PIC.TGA"});
}

// A try leaves no file and no temporary behind, an existing file as it was, and fails where the
// save would.
TEST_F(FilesDeathTest, ATryLeavesNothingAndFailsWhereTheSaveWould) {
    write_whole("PIC.TGA", "old picture");
    Files::try_file("PIC.TGA");
    Files::try_file("NEW.TGA");
    EXPECT_EQ(Files::current_name(), "");
    EXPECT_EQ(read_whole("PIC.TGA"), "old picture");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"PIC.TGA"});
    EXPECT_EXIT(
        {
            BatchFailure::select("files_test");
            Files::try_file("NOPE/PIC.TGA");
        },
        ExitedWithCode(1), "Path not found: NOPE/PIC.TGA");
}

TEST_F(FilesDeathTest, RefusedNamesAndPathsLeaveEverythingAsItWas) {
    ASSERT_EQ(mkdir("DIR.TGA", 0755), 0);
    write_whole("FILE", "a plain file");
    write_whole("OLD.TGA", "old picture");
    struct Case {
        std::string name, message;
    };
    const Case cases[] = {
        {"NOPE/PIC.TGA", "Path not found"},
        {"NOPE\\PIC.TGA", "Path not found"},
        {"FILE/PIC.TGA", "Path not found"},
        {"DIR.TGA", "Path/File access error"},
        {"C:.TGA", "Bad file name"},
        {"A\\.TGA", "Bad file name"},
        {"A/.TGA", "Bad file name"},
        {"DIR.TGA/", "Bad file name"},
        {"", "Bad file name"},
        {"*.TGA", "Bad file name"},
        {"A?.TGA", "Bad file name"},
        {"A\"B.TGA", "Bad file name"},
        {"A|B.TGA", "Bad file name"},
        {"A+B.TGA", "Bad file name"},
        {"A,B;C.TGA", "Bad file name"},
        {"A<B=C>.TGA", "Bad file name"},
        {"[AB].TGA", "Bad file name"},
        {"A\tB.TGA", "Bad file name"},
        {"AB:C.TGA", "Bad file name"},
        {"1:PIC.TGA", "Bad file name"},
        {"C:PIC.TGA", "Device unavailable"},
        {"C:\\PIC.TGA", "Device unavailable"},
        {"c:/PIC.TGA", "Device unavailable"},
        {std::string(300, 'L') + ".TGA", "Bad file name"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(save_in_batch_mode(c.name, "new picture"), ExitedWithCode(1), c.message)
            << c.name;
    }
    EXPECT_EQ(read_whole("OLD.TGA"), "old picture");
    EXPECT_EQ(read_whole("FILE"), "a plain file");
    EXPECT_EQ(names_in("DIR.TGA"), std::vector<std::string>{});
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"DIR.TGA", "FILE", "OLD.TGA"}));
}

// Outside the batch renderer the report is followed by one line on standard error that names the
// file and says why it was refused, in the system's words where the system gave the reason.
TEST_F(FilesDeathTest, TheLineAfterTheReportNamesTheFileAndTheReason) {
    ASSERT_EQ(mkdir("DIR.TGA", 0755), 0);
    write_whole("FILE", "a plain file");
    const std::string forbidden =
        "a file name may not hold a control character or any of \" | + , ; < = > [ ] * ?";
    // The name as the line shows it: control bytes and the backslash escaped.
    struct Case {
        std::string name, shown, reason;
    };
    const Case cases[] = {
        {"NOPE/PIC.TGA", "NOPE/PIC.TGA", "No such file or directory"},
        {"NOPE\\PIC.TGA", "NOPE\\\\PIC.TGA", "No such file or directory"},
        {"FILE/PIC.TGA", "FILE/PIC.TGA", "Not a directory"},
        {"DIR.TGA", "DIR.TGA", "Is a directory"},
        {"A*.TGA", "A*.TGA", forbidden},
        {"A\tB.TGA", "A\\tB.TGA", forbidden},
        {"AB:C.TGA", "AB:C.TGA", "a ':' may only follow a drive letter"},
        {"A\\.TGA", "A\\\\.TGA", "the file's own name is empty or begins with a full stop"},
        {"C:PIC.TGA", "C:PIC.TGA", "there are no drive letters here"},
        {std::string(300, 'L') + ".TGA", std::string(300, 'L') + ".TGA", "File name too long"},
    };
    for (const auto& [name, shown, reason] : cases) {
        EXPECT_EXIT(save_at_the_console(name, "new picture"), ExitedWithCode(1),
                    EndsWith("morvik: cannot save " + shown + ": " + reason + "\n"))
            << name;
    }
}

TEST_F(FilesDeathTest, AReadOnlyFileStaysAsItWas) {
    if (geteuid() == 0 && !can_run_as_nobody()) GTEST_SKIP() << "root cannot become nobody";
    write_whole("OLD.TGA", "old picture");
    ASSERT_EQ(chmod("OLD.TGA", 0444), 0);
    // Root may write any file: the save then runs as an ordinary user.
    ASSERT_EQ(chmod(".", 0777), 0);
    EXPECT_EXIT(
        {
            become_nobody();
            save_in_batch_mode("OLD.TGA", "new picture");
        },
        ExitedWithCode(1), "Path/File access error: OLD.TGA");
    EXPECT_EXIT(
        {
            become_nobody();
            save_at_the_console("OLD.TGA", "new picture");
        },
        ExitedWithCode(1), EndsWith("morvik: cannot save OLD.TGA: Permission denied\n"));
    EXPECT_EQ(read_whole("OLD.TGA"), "old picture");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"OLD.TGA"});
}

// Locks taken by another program: an exclusive flock, or a record lock of either kind anywhere.
bool lock_as_another_program(int fd, int kind) {
    if (kind == 0) return flock(fd, LOCK_EX) == 0;
    struct flock lock = {};
    lock.l_type = static_cast<short>(kind == 1 ? F_WRLCK : F_RDLCK);
    lock.l_whence = SEEK_SET;
    lock.l_len = kind == 1 ? 0 : 18;  // the whole file, or the header only
    return fcntl(fd, F_SETLK, &lock) == 0;
}

TEST_F(FilesDeathTest, AFileLockedByAnotherProgramStaysAsItWas) {
    write_whole("OLD.TGA", "old picture");
    for (int kind : {0, 1, 2}) {
        // The save runs in a child process, to which the record lock belongs to another.
        const int holder = open("OLD.TGA", O_RDWR);
        ASSERT_GE(holder, 0);
        ASSERT_TRUE(lock_as_another_program(holder, kind)) << "lock kind " << kind;
        EXPECT_EXIT(save_in_batch_mode("OLD.TGA", "new picture"), ExitedWithCode(1),
                    "Permission denied")
            << "lock kind " << kind;
        EXPECT_EXIT(save_at_the_console("OLD.TGA", "new picture"), ExitedWithCode(1),
                    EndsWith("morvik: cannot save OLD.TGA: another program holds it locked\n"))
            << "lock kind " << kind;
        close(holder);
    }
    EXPECT_EQ(read_whole("OLD.TGA"), "old picture");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"OLD.TGA"});
}

// Our own saves probe for locks too: what a probe holds for a moment must not refuse another.
TEST_F(FilesTest, ASharedLockDoesNotRefuseTheSave) {
    write_whole("PIC.TGA", "old picture");
    const int reader = open("PIC.TGA", O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);
    EXPECT_TRUE(ended_well(in_child([] { save("PIC.TGA", "new picture"); })));
    close(reader);
    EXPECT_EQ(read_whole("PIC.TGA"), "new picture");
}

TEST_F(FilesDeathTest, AFullDiskKeepsTheOldPicture) {
    if (!mount_small_disk("small", "size=100k")) GTEST_SKIP() << "needs root to mount a tmpfs";
    write_whole("small/OLD.TGA", picture_bytes(40000));
    EXPECT_EXIT(save_in_batch_mode("small/OLD.TGA", picture_bytes(192018)), ExitedWithCode(1),
                "Disk full: small/OLD.TGA");
    EXPECT_EXIT(save_at_the_console("small/OLD.TGA", picture_bytes(192018)), ExitedWithCode(1),
                EndsWith("morvik: cannot save small/OLD.TGA: No space left on device\n"));
    EXPECT_EQ(read_whole("small/OLD.TGA"), picture_bytes(40000));
    EXPECT_EQ(names_in("small"), std::vector<std::string>{"OLD.TGA"});
}

TEST_F(FilesDeathTest, AWriteProtectedDiskRefusesNewAndOldFiles) {
    if (!mount_small_disk("locked", "size=100k")) GTEST_SKIP() << "needs root to mount a tmpfs";
    write_whole("locked/OLD.TGA", "old picture");
    ASSERT_EQ(mount("tmpfs", "locked", "tmpfs", MS_REMOUNT | MS_RDONLY, "size=100k"), 0);
    EXPECT_EXIT(save_in_batch_mode("locked/OLD.TGA", "new"), ExitedWithCode(1),
                "Permission denied");
    EXPECT_EXIT(save_in_batch_mode("locked/NEW.TGA", "new"), ExitedWithCode(1),
                "Permission denied");
    EXPECT_EQ(read_whole("locked/OLD.TGA"), "old picture");
    EXPECT_EQ(names_in("locked"), std::vector<std::string>{"OLD.TGA"});
}

// A folder such as /tmp, as root sees it after another user planted links in it: none of them
// is followed, neither to a file, nor to one that does not exist yet, nor to a folder.
TEST_F(FilesDeathTest, StrangersLinksInASharedFolderAreNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make links that belong to another user";
    ASSERT_EQ(mkdir("victim", 0755), 0);
    write_whole("victim/passwd", "secret");
    ASSERT_EQ(chmod("victim/passwd", 0600), 0);
    ASSERT_EQ(mkdir("shared", 0), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    const char* const planted[][2] = {
        {"../victim/passwd", "shared/PIC.TGA"},
        {"../victim/CREATED.TGA", "shared/NEW.TGA"},
        {"../victim", "shared/DIR"},
    };
    for (const auto& link : planted) {
        ASSERT_EQ(symlink(link[0], link[1]), 0);
        ASSERT_EQ(lchown(link[1], NOBODY, NOGROUP), 0);
    }
    for (const char* name : {"shared/PIC.TGA", "shared/NEW.TGA", "shared/DIR/passwd"}) {
        EXPECT_EXIT(save_in_batch_mode(name, "picture"), ExitedWithCode(1),
                    std::string("Path/File access error: ") + name);
    }
    EXPECT_EQ(read_whole("victim/passwd"), "secret");
    EXPECT_EQ(mode_of("victim/passwd"), 0600u);
    EXPECT_EQ(names_in("victim"), std::vector<std::string>{"passwd"});
    EXPECT_EQ(names_in("shared"), (std::vector<std::string>{"DIR", "NEW.TGA", "PIC.TGA"}));
}

// The links that the kernel's rule lets through are followed: our own, the shared folder
// owner's, and anyone's in a folder that is writable by all but not sticky.
TEST_F(FilesTest, LinksOfTheUserOrTheFolderOwnerAreFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give links and folders to another user";
    ASSERT_EQ(mkdir("real", 0755), 0);
    struct Case {
        const char* folder;
        mode_t mode;
        uid_t folder_owner, link_owner;
    };
    const Case cases[] = {
        {"mine", 01777, 0, 0},
        {"owners", 01777, NOBODY, NOBODY},
        {"open", 0777, 0, NOBODY},
    };
    for (const Case& c : cases) {
        const std::string folder = c.folder, target = "real/" + folder + ".TGA";
        ASSERT_EQ(mkdir(c.folder, 0), 0);
        ASSERT_EQ(chmod(c.folder, c.mode), 0);
        ASSERT_EQ(chown(c.folder, c.folder_owner, NOGROUP), 0);
        ASSERT_EQ(symlink(("../" + target).c_str(), (folder + "/PIC.TGA").c_str()), 0);
        ASSERT_EQ(lchown((folder + "/PIC.TGA").c_str(), c.link_owner, NOGROUP), 0);
        save(folder + "/PIC.TGA", folder);
        EXPECT_EQ(read_whole(target), folder);
        EXPECT_TRUE(S_ISLNK(status_of(folder + "/PIC.TGA").st_mode));
    }
}

// How many files without a name this process holds open in the current folder.
int unnamed_files_open() {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) return -1;
    const std::string unnamed = std::string(folder) + "/#";
    int count = 0;
    for (const std::string& fd : names_in("/proc/self/fd")) {
        char target[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + fd;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind(unnamed, 0) == 0 &&
            std::string(target).find(" (deleted)") != std::string::npos)
            ++count;
    }
    return count;
}

TEST_F(FilesTest, TemporaryNamesCannotBeForetold) {
    // Every name that a save of this process once chose from its number and a count of tries.
    for (int n = 0; n < 100; ++n)
        write_whole(".PIC.TGA." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp", "");
    const std::vector<std::string> planted = names_in(".");
    std::set<std::string> chosen;
    for (int round = 0; round < 3; ++round) {
        Files::begin_file("PIC.TGA");
        std::vector<std::string> now = names_in("."), fresh;
        std::set_difference(now.begin(), now.end(), planted.begin(), planted.end(),
                            std::back_inserter(fresh));
        // Where the file system offers files without a name, the one in progress has none yet.
        if (fresh.empty()) {
            EXPECT_EQ(unnamed_files_open(), 1);
        } else {
            ASSERT_EQ(fresh.size(), 1u);
            EXPECT_THAT(fresh[0], ::testing::MatchesRegex("\\.PIC\\.TGA\\.[0-9a-f]{16}\\.tmp"));
            chosen.insert(fresh[0]);
        }
        Files::close_all();
        EXPECT_EQ(unnamed_files_open(), 0);
    }
    EXPECT_TRUE(chosen.empty() || chosen.size() == 3u);
    // The hidden name it gets at the end is drawn the same way: the planted ones stand aside.
    save("PIC.TGA", "picture");
    EXPECT_EQ(read_whole("PIC.TGA"), "picture");
    EXPECT_EQ(names_in(".").size(), planted.size() + 1);
}

TEST_F(FilesTest, AReplacedFileKeepsItsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    write_whole("PIC.TGA", "old picture");
    ASSERT_EQ(chown("PIC.TGA", NOBODY, NOGROUP), 0);
    ASSERT_EQ(chmod("PIC.TGA", 0640), 0);
    save("PIC.TGA", "new picture");
    const struct stat status = status_of("PIC.TGA");
    EXPECT_EQ(status.st_uid, NOBODY);
    EXPECT_EQ(status.st_gid, NOGROUP);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(read_whole("PIC.TGA"), "new picture");
}

// Written in place, the file keeps every name; a longer old file is cut to the new length.
TEST_F(FilesTest, AFileWithOtherNamesIsWrittenInPlace) {
    const std::string bytes = picture_bytes(192018);
    write_whole("PIC.TGA", std::string(300000, 'x'));
    ASSERT_EQ(link("PIC.TGA", "OTHER.TGA"), 0);
    const ino_t inode = status_of("PIC.TGA").st_ino;
    save("PIC.TGA", bytes);
    EXPECT_EQ(read_whole("PIC.TGA"), bytes);
    EXPECT_EQ(read_whole("OTHER.TGA"), bytes);
    EXPECT_EQ(status_of("PIC.TGA").st_ino, inode);
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"OTHER.TGA", "PIC.TGA"}));
}

// A container fills in its header once the frames behind it are written, and reads back what it
// wrote: the file is as long as the farthest byte written, in a temporary file and in place (an
// old file longer than that is cut there, though the last bytes went to its start).
TEST_F(FilesTest, BytesGoBackIntoTheFileAndReadBack) {
    write_whole("OLD.MP4", std::string(300, 'x'));
    ASSERT_EQ(link("OLD.MP4", "OTHER.MP4"), 0);
    for (const char* name : {"NEW.MP4", "OLD.MP4"}) {
        Files::begin_file(name);
        const auto* bytes = reinterpret_cast<const uint8_t*>("....header frames");
        Files::write_bytes(bytes, 17);
        Files::seek_to(0);
        Files::write_bytes(reinterpret_cast<const uint8_t*>("HEAD"), 4);
        uint8_t back[32] = {};
        EXPECT_EQ(Files::read_back(4, back, sizeof back), 13u) << name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 13), "header frames") << name;
        Files::finish_file();
        EXPECT_EQ(read_whole(name), "HEADheader frames");
    }
    EXPECT_EQ(read_whole("OTHER.MP4"), "HEADheader frames");
}

// In a shared folder the other name may be a stranger's link to our file: the name is replaced.
TEST_F(FilesTest, AFileWithOtherNamesInASharedFolderIsReplaced) {
    ASSERT_EQ(mkdir("shared", 0), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    write_whole("shared/PIC.TGA", "old picture");
    ASSERT_EQ(link("shared/PIC.TGA", "MINE.TGA"), 0);
    save("shared/PIC.TGA", "new picture");
    EXPECT_EQ(read_whole("shared/PIC.TGA"), "new picture");
    EXPECT_EQ(read_whole("MINE.TGA"), "old picture");
}

TEST_F(FilesDeathTest, InAFolderClosedToNewFilesAWritableFileIsWrittenInPlace) {
    if (geteuid() == 0 && !can_run_as_nobody()) GTEST_SKIP() << "root cannot become nobody";
    const std::string bytes = picture_bytes(192018);
    ASSERT_EQ(chmod(".", 0755), 0);
    ASSERT_EQ(mkdir("closed", 0755), 0);
    write_whole("closed/PIC.TGA", std::string(300000, 'x'));
    ASSERT_EQ(chmod("closed/PIC.TGA", 0666), 0);
    ASSERT_EQ(chmod("closed", 0555), 0);
    EXPECT_EXIT(
        {
            become_nobody();
            save_in_batch_mode("closed/PIC.TGA", bytes);
            _exit(0);
        },
        ExitedWithCode(0), "");
    EXPECT_EQ(read_whole("closed/PIC.TGA"), bytes);
    // A new file still needs the folder.
    EXPECT_EXIT(
        {
            become_nobody();
            save_in_batch_mode("closed/NEW.TGA", bytes);
        },
        ExitedWithCode(1), "Path/File access error: closed/NEW.TGA");
    EXPECT_EQ(names_in("closed"), std::vector<std::string>{"PIC.TGA"});
    ASSERT_EQ(chmod("closed", 0755), 0);
}

// Two saves writing one file in place take turns: the second does not fail for the first's
// lock, and does not write into the middle of its picture either.
TEST_F(FilesTest, SavesInPlaceToOneFileTakeTurns) {
    write_whole("PIC.TGA", "old picture");
    ASSERT_EQ(link("PIC.TGA", "OTHER.TGA"), 0);
    const std::string first = picture_bytes(192018), second(192018, 's');
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t slow = in_child([&] {
        const auto* data = reinterpret_cast<const uint8_t*>(first.data());
        Files::begin_file("PIC.TGA");
        Files::write_bytes(data, 96000);
        (void)!write(ready[1], "x", 1);
        // Time for the other save to overtake, were it not held back.
        usleep(300'000);
        Files::write_bytes(data + 96000, first.size() - 96000);
        Files::finish_file();
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const pid_t fast = in_child([&] { save("PIC.TGA", second); });
    EXPECT_TRUE(ended_well(slow));
    EXPECT_TRUE(ended_well(fast));
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(read_whole("OTHER.TGA"), second);
}

// The name as written: folders and files of another case are not found.
TEST_F(FilesDeathTest, NamesAsWrittenAreNotMatchedWithoutCase) {
    ASSERT_EQ(mkdir("pics", 0755), 0);
    EXPECT_EXIT(save_in_batch_mode("PICS/A.TGA", "picture"), ExitedWithCode(1),
                "Path not found: PICS/A.TGA");
    // The text of a link is taken as written even where the name is matched.
    ASSERT_EQ(mkdir("TARGET", 0755), 0);
    ASSERT_EQ(symlink("target/A.TGA", "LINK.TGA"), 0);
    EXPECT_EXIT(
        {
            BatchFailure::select("files_test");
            save_any_case("LINK.TGA", "picture");
        },
        ExitedWithCode(1), "Path not found: LINK.TGA");
    EXPECT_EQ(names_in("pics"), std::vector<std::string>{});
    EXPECT_EQ(names_in("TARGET"), std::vector<std::string>{});
}

TEST_F(FilesTest, NamesInAnyCaseFindExistingFoldersAndFiles) {
    ASSERT_EQ(mkdir("pics", 0755), 0);
    ASSERT_EQ(mkdir("pics/deep", 0755), 0);
    for (const char* name : {"pic.tga", "Both.tga", "both.tga", "EXACT.TGA", "exact.tga"})
        write_whole(name, "old picture");
    struct Case {
        const char *name, *saved_as;
    };
    const Case cases[] = {
        {"PICS/A.TGA", "pics/A.TGA"},              // a folder; the new file as written
        {"PICS\\DEEP\\B.TGA", "pics/deep/B.TGA"},  // folders below folders
        {"PIC.TGA", "pic.tga"},                    // an existing file
        {"BOTH.TGA", "Both.tga"},                  // several: the first in byte order
        {"EXACT.TGA", "EXACT.TGA"},                // several: the one spelt as written
        {"pics/Deep/C.TGA", "pics/deep/C.TGA"},    // any case, not only upper
    };
    for (const Case& c : cases) {
        save_any_case(c.name, c.name);
        EXPECT_EQ(read_whole(c.saved_as), c.name) << c.name;
        EXPECT_EQ(Files::saved_path(), c.saved_as);
    }
    EXPECT_EQ(read_whole("both.tga"), "old picture");
    EXPECT_EQ(read_whole("exact.tga"), "old picture");
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"Both.tga", "EXACT.TGA", "both.tga",
                                                       "exact.tga", "pic.tga", "pics"}));
    EXPECT_EQ(names_in("pics"), (std::vector<std::string>{"A.TGA", "deep"}));
    EXPECT_EQ(names_in("pics/deep"), (std::vector<std::string>{"B.TGA", "C.TGA"}));
}

// The path of the file saved is one that reaches it again: the name's folders as found, through
// links as they are; and nothing after a save that failed.
TEST_F(FilesDeathTest, TheSavedPathNamesTheFileAsItIsOnDisk) {
    ASSERT_EQ(mkdir("Pics", 0755), 0);
    ASSERT_EQ(symlink("Pics", "Link"), 0);
    const std::string cases[][2] = {
        {"LINK/PICS.TGA", "Link/PICS.TGA"},
        {"pics//Two.TGA", "Pics/Two.TGA"},
        {work_.path + "/PICS/./A.TGA", work_.path + "/Pics/./A.TGA"},
    };
    for (const auto& c : cases) {
        save_any_case(c[0], "picture");
        EXPECT_EQ(Files::saved_path(), c[1]);
        EXPECT_EQ(read_whole(c[1]), "picture");
    }
    EXPECT_EXIT(
        {
            select_batch_failures([](FailureCode) {
                std::fprintf(stderr, "[%s]\n", Files::saved_path().c_str());
                std::_Exit(1);
            });
            save_any_case("NOPE/A.TGA", "picture");
        },
        ExitedWithCode(1), "^\\[\\]\n$");
}

// A name that a later save could write: found as the save would find it, and nothing made.
TEST_F(FilesTest, AWritablePathIsTheNameAsTheSaveWouldFindIt) {
    ASSERT_EQ(mkdir("pics", 0755), 0);
    ASSERT_EQ(mkdir("DIR.TGA", 0755), 0);
    write_whole("pic.tga", "old picture");
    const std::string absolute = work_.path + "/PICS/B.TGA";
    const std::string found = work_.path + "/pics/B.TGA";
    const char* const cases[][2] = {
        {"PICS/A.TGA", "pics/A.TGA"},   // a folder in another case; the file as written
        {"PIC.TGA", "pic.tga"},         // an existing file
        {"PICS\\B.TGA", "pics/B.TGA"},  // either separator
        {absolute.c_str(), found.c_str()},
        {"NOPE/A.TGA", ""},  // a folder that does not exist
        {"A+B.TGA", ""},     // the name rules
        {"C:PIC.TGA", ""},
        {"DIR.TGA", ""},  // a folder is in the way
    };
    for (const auto& c : cases) EXPECT_EQ(Files::writable_path(c[0], 1000), c[1]) << c[0];
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"DIR.TGA", "pic.tga", "pics"}));
    EXPECT_EQ(names_in("pics"), std::vector<std::string>{});
    if (!mount_small_disk("small", "size=100k")) GTEST_SKIP() << "needs root to mount a tmpfs";
    EXPECT_EQ(Files::writable_path("SMALL/PIC.TGA", 1000), "small/PIC.TGA");
    EXPECT_EQ(Files::writable_path("SMALL/PIC.TGA", 192018), "") << "no room for the picture";
}

// Where the picture can go when the save failed or had no name: a free name in the first folder
// that takes it, never a file that exists, never the file system that just failed.
TEST_F(FilesDeathTest, ASpareFileIsFreeAndWhereTheFileCanBeWritten) {
    const std::string home = work_.path + "/home";
    ASSERT_EQ(mkdir("home", 0755), 0);
    const char* const old_home = std::getenv("HOME");
    const std::string kept_home = old_home != nullptr ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(Files::spare_path("MORVIK.TGA", 1000), "MORVIK.TGA");
    write_whole("MORVIK.TGA", "old picture");
    ASSERT_EQ(symlink("nowhere", "MORVIK1.TGA"), 0);
    EXPECT_EQ(Files::spare_path("MORVIK.TGA", 1000), "MORVIK2.TGA");
    // After a refused name the working folder still takes the file.
    EXPECT_EXIT(
        {
            select_batch_failures([](FailureCode) {
                std::fprintf(stderr, "[%s]\n", Files::spare_path("MORVIK.TGA", 1000).c_str());
                std::_Exit(1);
            });
            save("A+B.TGA", "picture");
        },
        ExitedWithCode(1), "^\\[MORVIK2.TGA\\]\n$");
    // A working folder removed meanwhile takes nothing.
    ASSERT_EQ(mkdir("gone", 0755), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir("../gone"), 0);
    EXPECT_EQ(Files::spare_path("MORVIK.TGA", 1000), home + "/MORVIK.TGA");
    ASSERT_EQ(chdir(work_.path.c_str()), 0);
    if (mount_small_disk("small", "size=100k")) {
        // A full disk: neither the folder of the failed save nor any other on that file system,
        // although a small file would still fit there.
        ASSERT_EQ(chdir("small"), 0);
        EXPECT_EQ(Files::spare_path("MORVIK.TGA", 1000), "MORVIK.TGA");
        EXPECT_EQ(Files::spare_path("MORVIK.TGA", 192018), home + "/MORVIK.TGA");
        EXPECT_EXIT(
            {
                select_batch_failures([](FailureCode) {
                    std::fprintf(stderr, "[%s]\n", Files::spare_path("MORVIK.TGA", 1000).c_str());
                    std::_Exit(1);
                });
                save("PIC.TGA", picture_bytes(192018));
            },
            ExitedWithCode(1), "^\\[" + home + "/MORVIK.TGA\\]\n$");
        // A write-protected one.
        ASSERT_EQ(mount("tmpfs", ".", "tmpfs", MS_REMOUNT | MS_RDONLY, "size=100k"), 0);
        EXPECT_EQ(Files::spare_path("MORVIK.TGA", 1000), home + "/MORVIK.TGA");
        ASSERT_EQ(chdir(work_.path.c_str()), 0);
    }
    if (old_home != nullptr)
        setenv("HOME", kept_home.c_str(), 1);
    else
        unsetenv("HOME");
}

// The reason in plain words (the failure note): the host's own, or ours where the host's would
// not say it; still there after the files were closed.
[[noreturn]] void print_host_reason(FailureCode) {
    Files::close_all();
    std::fprintf(stderr, "[%s]\n", Machine::failure_note());
    std::_Exit(1);
}

TEST_F(FilesDeathTest, TheHostsReasonOutlastsTheFailure) {
    ASSERT_EQ(mkdir("DIR.TGA", 0755), 0);
    const char* const cases[][2] = {
        {"NOPE/PIC.TGA", "NOPE/PIC.TGA: No such file or directory"},
        {"DIR.TGA", "DIR.TGA: Is a directory"},
        {"A\tB.TGA", "A\\\\tB.TGA: a file name may not hold a control character"},
        {"C:PIC.TGA", "C:PIC.TGA: there are no drive letters here"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                select_batch_failures(print_host_reason);
                save(c[0], "picture");
            },
            ExitedWithCode(1), std::string("^\\[cannot save ") + c[1]);
    }
    EXPECT_EQ(Files::last_error(), 0);
}

// With standard input and output closed: 0 and 1 become the null device, 2 stays as it was, and
// the next file opened gets a number of its own (with 1 closed it would take 1 and the text).
int check_standard_descriptors_after_closing_two() {
    struct stat null_device {};
    struct stat error_before {};
    struct stat status {};
    if (stat("/dev/null", &null_device) != 0 || fstat(2, &error_before) != 0) return 2;
    close(0);
    close(1);
    Files::open_standard_descriptors();
    for (int fd : {0, 1})
        if (fstat(fd, &status) != 0 || status.st_rdev != null_device.st_rdev) return 3;
    if (fstat(2, &status) != 0 || status.st_ino != error_before.st_ino) return 4;
    return open(".", O_RDONLY) > 2 ? 0 : 5;
}

TEST(StandardDescriptorsDeathTest, ClosedOnesAreOpenedOnTheNullDevice) {
    EXPECT_EXIT(_exit(check_standard_descriptors_after_closing_two()), ExitedWithCode(0), "");
}

}  // namespace
