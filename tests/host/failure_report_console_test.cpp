// The console failure report as the interactive host shows it to a user at no console: the
// report in the transcript, no key prompt, a clean end.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/text_console.h"
#include "driver/failure_report.h"
#include "machine/host.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

std::string location_of(const SourceSite& where) {
    char text[10];
    format_failure_location(where, text);
    return text;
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
    const SourceSite site = SourceSite::current();
    const std::string report =
        "so far\nPath not found in module MORVIKC  at address " + location_of(site) + "\n";
    EXPECT_EXIT(
        {
            start_host_without_console();
            TextConsole::clear();
            TextConsole::write("so far");
            raise_failure(PATH_NOT_FOUND, site);
        },
        ExitedWithCode(1),
        ::testing::EndsWith(report + "morvik: Path not found at address " + location_of(site) +
                            "\n"));
}

TEST(FailureReportDeathTest, NoKeyPromptWhenNobodyIsAtTheConsole) {
    EXPECT_EXIT(
        {
            start_host_without_console();
            raise_failure(OVERFLOW);
        },
        ExitedWithCode(1), ::testing::Not(HasSubstr("Hit any key")));
}

// A failure raised while the program is already ending after one gives no second report, and the
// line on standard error is the first failure's, once.
TEST(FailureReportDeathTest, AFailureWhileEndingEndsAtOnce) {
    const SourceSite first_site = SourceSite::current();
    const std::string line = "morvik: Overflow at address " + location_of(first_site) + "\n";
    EXPECT_EXIT(
        {
            start_host_without_console();
            std::atexit([] { raise_failure(DISK_FULL); });
            raise_failure(OVERFLOW, first_site);
        },
        ExitedWithCode(1),
        ::testing::AllOf(HasSubstr("Overflow in module"), ::testing::Not(HasSubstr("Disk full")),
                         ::testing::EndsWith("\n" + line),
                         ::testing::Not(HasSubstr(line + "morvik: "))));
}

}  // namespace
