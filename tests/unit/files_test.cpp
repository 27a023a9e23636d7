#include "machine/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/batch_failure.h"
#include "work_directory.h"

namespace {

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

// A save that is to fail, run where the death test can read its report on standard error.
void save_in_batch_mode(const std::string& name, const std::string& bytes) {
    BatchFailure::select("files_test");
    save(name, bytes);
}

// Each test works in a fresh directory of its own, which is also the current directory.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { work_.enter("morvik-files"); }
    void TearDown() override {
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

// Whether this process can give up root for an ordinary user (not in every container).
bool can_run_as_nobody() {
    const pid_t child = fork();
    if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(FilesDeathTest, AReadOnlyFileStaysAsItWas) {
    if (geteuid() == 0 && !can_run_as_nobody()) GTEST_SKIP() << "root cannot become nobody";
    write_whole("OLD.TGA", "old picture");
    ASSERT_EQ(chmod("OLD.TGA", 0444), 0);
    // Root may write any file: the save then runs as an ordinary user.
    ASSERT_EQ(chmod(".", 0777), 0);
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::abort();
            save_in_batch_mode("OLD.TGA", "new picture");
        },
        ExitedWithCode(1), "Path/File access error: OLD.TGA");
    EXPECT_EQ(read_whole("OLD.TGA"), "old picture");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"OLD.TGA"});
}

TEST_F(FilesDeathTest, AFileLockedByAnotherProgramStaysAsItWas) {
    write_whole("OLD.TGA", "old picture");
    const int holder = open("OLD.TGA", O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_EXIT(save_in_batch_mode("OLD.TGA", "new picture"), ExitedWithCode(1),
                "Permission denied");
    close(holder);
    EXPECT_EQ(read_whole("OLD.TGA"), "old picture");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"OLD.TGA"});
}

TEST_F(FilesDeathTest, AFullDiskKeepsTheOldPicture) {
    if (!mount_small_disk("small", "size=100k")) GTEST_SKIP() << "needs root to mount a tmpfs";
    write_whole("small/OLD.TGA", picture_bytes(40000));
    EXPECT_EXIT(save_in_batch_mode("small/OLD.TGA", picture_bytes(192018)), ExitedWithCode(1),
                "Disk full: small/OLD.TGA");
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

}  // namespace
