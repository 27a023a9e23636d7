#include "driver/failure_report.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/poll_key.h"
#include "console/text_console.h"
#include "platform/files.h"
#include "platform/host.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// Calling sites as differently placed source trees and files would give them; defined at the end
// of this file, where their line directives disturb nothing else.
std::source_location site_in_deep_tree();
std::source_location site_in_flat_tree();
std::source_location site_past_line_65535();

std::string location_of(const std::source_location& where) {
    char text[10];
    format_failure_location(where, text);
    return text;
}

TEST(FailureLocation, HashOfTheBaseNameAndTheLineInUpperCaseHex) {
    // F196 is the 16-bit fold of FNV-1a over "option_parser.cpp"; 4660 is 1234 in hex.
    EXPECT_EQ(location_of(site_in_deep_tree()), "F196:1234");
    EXPECT_EQ(location_of(site_in_flat_tree()), "F196:1234");
    EXPECT_EQ(location_of(site_past_line_65535()), "7A2F:1170");
}

TEST(FailureMessage, EveryCodeHasItsText) {
    const std::pair<FailureCode, std::string> cases[] = {
        {ILLEGAL_FUNCTION_CALL, "Illegal function call"},
        {OVERFLOW, "Overflow"},
        {DEVICE_FAULT, "Device fault"},
        {DEVICE_IO_ERROR, "Device I/O error"},
        {DISK_FULL, "Disk full"},
        {BAD_FILE_NAME, "Bad file name"},
        {TOO_MANY_FILES, "Too many files"},
        {DEVICE_UNAVAILABLE, "Device unavailable"},
        {PERMISSION_DENIED, "Permission denied"},
        {DISK_NOT_READY, "Disk not ready"},
        {DISK_MEDIA_ERROR, "Disk-media error"},
        {PATH_FILE_ACCESS_ERROR, "Path/File access error"},
        {PATH_NOT_FOUND, "Path not found"},
    };
    for (const auto& [code, message] : cases) EXPECT_EQ(failure_message(code), message) << code;
}

// The program as a user at no console runs it: input from nowhere, its transcript on standard
// error, where the death test can read it.
void start_host_without_console() {
    const int null_input = open("/dev/null", O_RDONLY);
    dup2(null_input, STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    Host::start();
}

TEST(FailureReportDeathTest, ReportLineBelowTheCursorThenACleanEnd) {
    const std::source_location site = std::source_location::current();
    const std::string report =
        "so far\nPath not found in module MORVIKC  at address " + location_of(site) + "\n";
    EXPECT_EXIT(
        {
            start_host_without_console();
            TextConsole::clear();
            TextConsole::write("so far");
            raise_failure(PATH_NOT_FOUND, site);
        },
        ExitedWithCode(0), HasSubstr(report));
}

TEST(FailureReportDeathTest, NoKeyPromptWhenNobodyIsAtTheConsole) {
    EXPECT_EXIT(
        {
            start_host_without_console();
            raise_failure(OVERFLOW);
        },
        ExitedWithCode(0), ::testing::Not(HasSubstr("Hit any key")));
}

// A failure raised while the program is already ending after one gives no second report.
TEST(FailureReportDeathTest, AFailureWhileEndingEndsAtOnce) {
    EXPECT_EXIT(
        {
            start_host_without_console();
            std::atexit([] { raise_failure(DISK_FULL); });
            raise_failure(OVERFLOW);
        },
        ExitedWithCode(0),
        ::testing::AllOf(HasSubstr("Overflow in module"), ::testing::Not(HasSubstr("Disk full"))));
}

TEST(BatchFailureDeathTest, OneLineOnStandardErrorAndStatus1) {
    EXPECT_EXIT(
        {
            select_batch_failures("morvik-render");
            raise_failure(ILLEGAL_FUNCTION_CALL);
        },
        ExitedWithCode(1), ::testing::Eq("morvik-render: Illegal function call\n"));
    // A file failure with no file in progress names none.
    EXPECT_EXIT(
        {
            select_batch_failures("morvik-render");
            raise_failure(DISK_FULL);
        },
        ExitedWithCode(1), ::testing::Eq("morvik-render: Disk full\n"));
    // One with a file in progress names it.
    EXPECT_EXIT(
        {
            select_batch_failures("morvik-render");
            Files::begin_file("no-such-directory/PIC.TGA");
        },
        ExitedWithCode(1),
        ::testing::Eq("morvik-render: Path not found: no-such-directory/PIC.TGA\n"));
}

TEST(BatchFailureDeathTest, OverflowNamesTheStepThatHadNotPolledYet) {
    EXPECT_EXIT(
        {
            select_batch_failures("morvik-render");
            PollKey::select_source(PollKey::KeySource::SCRIPTED);
            PollKey::script_key_after(1000);
            for (int step = 1; step <= 41; ++step) (void)poll_key();
            raise_failure(OVERFLOW);
        },
        ExitedWithCode(1), ::testing::Eq("morvik-render: Overflow at step 42\n"));
}

}  // namespace

// clang-format off
namespace {
#line 4660 "/home/someone/trees/morvik/src/driver/option_parser.cpp"
std::source_location site_in_deep_tree() { return std::source_location::current(); }
#line 4660 "option_parser.cpp"
std::source_location site_in_flat_tree() { return std::source_location::current(); }
#line 70000 "random_walker.cpp"
std::source_location site_past_line_65535() { return std::source_location::current(); }
}  // namespace
