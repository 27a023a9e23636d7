// What the interactive host does around a save: the console report of a failed save, and the
// temporary file removed when a signal from outside ends the program mid-save.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "console/text_console.h"
#include "machine/files.h"
#include "machine/host.h"
#include "machine/video.h"
#include "targa/targa_writer.h"
#include "terminal/terminal.h"
#include "work_directory.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class HostSaveDeathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work_.enter("morvik-host-save");
        TextConsole::clear();
        Machine::video.graphics = true;
    }
    void TearDown() override {
        Machine::video.graphics = false;
        work_.leave_and_remove();
    }
    WorkDirectory work_;
};

void start_save_and_get_terminated(const std::string& name) {
    Terminal::open();
    Files::begin_file(name);
    const uint8_t bytes[3] = {1, 2, 3};
    Files::write_bytes(bytes, 3);
    raise(SIGTERM);
}

// A save cut short by a signal from outside leaves the old file and no temporary file.
TEST_F(HostSaveDeathTest, SignalDuringASaveRemovesTheTemporaryFile) {
    write_whole("PIC.TGA", "old picture");
    EXPECT_EXIT(start_save_and_get_terminated("PIC.TGA"), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(read_whole("PIC.TGA"), "old picture");
    EXPECT_EQ(std::system("test \"$(ls -A)\" = PIC.TGA"), 0) << "files left in " << work_.path;
}

TEST_F(HostSaveDeathTest, AMissingDirectoryEndsTheRunWithTheReport) {
    EXPECT_EXIT(
        {
            // No user at a console: the report goes to standard error for the death test.
            const int null_input = open("/dev/null", O_RDONLY);
            dup2(null_input, STDIN_FILENO);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Host::start();
            TargaWriter::save_screen("NOPE/PIC", true);
        },
        ExitedWithCode(1),
        ::testing::AllOf(HasSubstr("Path not found in module MORVIKC  at address "),
                         ::testing::Not(HasSubstr("Saved file as")),
                         ::testing::EndsWith(
                             "\nmorvik: cannot save NOPE/PIC.TGA: No such file or directory\n")));
    EXPECT_EQ(std::system("test -z \"$(ls -A)\""), 0) << "files left in " << work_.path;
}

}  // namespace
