#include "driver/failure_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "console/poll_key.h"
#include "host_headless/scripted_keys.h"
#include "machine/files.h"
#include "machine/keyboard.h"
#include "render/batch_failure.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// Calling sites as differently placed source trees and files would give them; defined at the end
// of this file, where their line directives disturb nothing else.
SourceSite site_in_deep_tree();
SourceSite site_in_flat_tree();
SourceSite site_past_line_65535();

std::string location_of(const SourceSite& where) {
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

// The console report ends the program with status 1; a failure whose caller noted nothing more
// is named on standard error by its message and address.
TEST(FailureReportDeathTest, StatusOneAndThePlainLine) {
    const SourceSite site = SourceSite::current();
    EXPECT_EXIT(
        raise_failure(ILLEGAL_FUNCTION_CALL, site), ExitedWithCode(1),
        ::testing::Eq("morvik: Illegal function call at address " + location_of(site) + "\n"));
}

TEST(BatchFailureDeathTest, OneLineOnStandardErrorAndStatus1) {
    EXPECT_EXIT(
        {
            BatchFailure::select("morvik-render");
            raise_failure(ILLEGAL_FUNCTION_CALL);
        },
        ExitedWithCode(1), ::testing::Eq("morvik-render: Illegal function call\n"));
    // A file failure with no file in progress names none.
    EXPECT_EXIT(
        {
            BatchFailure::select("morvik-render");
            raise_failure(DISK_FULL);
        },
        ExitedWithCode(1), ::testing::Eq("morvik-render: Disk full\n"));
    // One with a file in progress names it.
    EXPECT_EXIT(
        {
            BatchFailure::select("morvik-render");
            Files::begin_file("no-such-directory/PIC.TGA");
        },
        ExitedWithCode(1),
        ::testing::Eq("morvik-render: Path not found: no-such-directory/PIC.TGA\n"));
}

TEST(BatchFailureDeathTest, OverflowNamesTheStepThatHadNotPolledYet) {
    EXPECT_EXIT(
        {
            BatchFailure::select("morvik-render");
            ScriptedKeys::reset();
            ScriptedKeys::key_after(1000);
            (void)poll_key();  // a check before the walk is no step of it
            Machine::walk_began();
            for (int step = 1; step <= 41; ++step) (void)poll_key();
            Machine::walk_ended();
            raise_failure(OVERFLOW);
        },
        ExitedWithCode(1), ::testing::Eq("morvik-render: Overflow at step 42\n"));
}

}  // namespace

// clang-format off
namespace {
#line 4660 "/home/someone/trees/morvik/src/driver/option_parser.cpp"
SourceSite site_in_deep_tree() { return SourceSite::current(); }
#line 4660 "option_parser.cpp"
SourceSite site_in_flat_tree() { return SourceSite::current(); }
#line 70000 "random_walker.cpp"
SourceSite site_past_line_65535() { return SourceSite::current(); }
}  // namespace
