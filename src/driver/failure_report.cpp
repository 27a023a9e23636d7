#include "driver/failure_report.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "machine/clock.h"
#include "machine/failure_note.h"
#include "machine/files.h"
#include "machine/host.h"

namespace {

// The program's single module, in its field of eight characters.
constexpr const char* MODULE_FIELD = "MORVIKC ";
// Long enough for the key prompt to be seen before the keyboard is emptied, so that a key that
// was already on its way does not answer it.
constexpr int64_t PROMPT_PAUSE_NS = 150'000'000;
// The exit status after a failure report: the run did not do what it was asked to.
constexpr int FAILURE_STATUS = 1;

// How often raise_failure has been entered.
int failure_depth = 0;
// Set by the batch renderer: it ends the run its own way instead of the console report.
BatchFailureEnd batch_end = nullptr;

// FNV-1a over the base name, folded to 16 bits: the same for a file wherever the tree is built.
uint16_t file_name_hash(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    uint32_t hash = 2166136261u;
    for (const char ch : base) {
        hash ^= static_cast<unsigned char>(ch);
        hash *= 16777619u;
    }
    return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

// A failure raised while one is handled: no second report. The first re-entry still gets the
// clean end; should that end fail as well, the process leaves at once.
[[noreturn]] void end_during_failure() {
    if (batch_end != nullptr) std::_Exit(FAILURE_STATUS);
    if (failure_depth == 2) Host::end_program(FAILURE_STATUS);
    std::_Exit(FAILURE_STATUS);
}

void write_report_line(FailureCode code, const SourceSite& where) {
    char location[10];
    format_failure_location(where, location);
    TextConsole::write_line("");
    TextConsole::write(failure_message(code));
    TextConsole::write(" in ");
    TextConsole::write("module ");
    TextConsole::write(MODULE_FIELD);
    TextConsole::write(" at address ");
    TextConsole::write(location);
    TextConsole::write_line("");
    Host::present_now();
}

// A failure whose caller said nothing more is named by its message and its address.
void note_failure_unless_noted(FailureCode code, const SourceSite& where) {
    if (*Machine::failure_note() != '\0') return;
    char location[10];
    format_failure_location(where, location);
    Machine::note_failure("%s at address %s", failure_message(code), location);
}

// The host keeps presenting meanwhile: a host that shares its thread with the user's screen
// (the web page) gets its turns and receives the keys that the pause is there to drop.
void pause_briefly() {
    const int64_t until = Machine::now_ns() + PROMPT_PAUSE_NS;
    while (Machine::now_ns() < until) Host::present_if_due();
}

// Only a user at the console is asked: with either side redirected nobody may be there to answer.
void wait_for_user() {
    if (!Host::user_at_console()) return;
    TextConsole::write_line("");
    TextConsole::write("Hit any key to return to system");
    Host::present_now();
    pause_briefly();
    Host::discard_typed_keys();
    Host::wait_for_key();
    TextConsole::write_line("");
}

}  // namespace

const char* failure_message(FailureCode code) {
    switch (code) {
        case ILLEGAL_FUNCTION_CALL:
            return "Illegal function call";
        case OVERFLOW:
            return "Overflow";
        case DEVICE_FAULT:
            return "Device fault";
        case DEVICE_IO_ERROR:
            return "Device I/O error";
        case DISK_FULL:
            return "Disk full";
        case BAD_FILE_NAME:
            return "Bad file name";
        case TOO_MANY_FILES:
            return "Too many files";
        case DEVICE_UNAVAILABLE:
            return "Device unavailable";
        case PERMISSION_DENIED:
            return "Permission denied";
        case DISK_NOT_READY:
            return "Disk not ready";
        case DISK_MEDIA_ERROR:
            return "Disk-media error";
        case PATH_FILE_ACCESS_ERROR:
            return "Path/File access error";
        case PATH_NOT_FOUND:
            return "Path not found";
    }
    return "Unprintable error";
}

void format_failure_location(const SourceSite& where, char out[10]) {
    std::snprintf(out, 10, "%04X:%04X", static_cast<unsigned>(file_name_hash(where.file_name())),
                  static_cast<unsigned>(where.line() & 0xFFFFu));
}

void raise_failure(FailureCode code, SourceSite where) {
    if (++failure_depth > 1) end_during_failure();
    if (batch_end != nullptr) batch_end(code);
    // A reader that went away must not kill the program before it has closed its files and put
    // the terminal back: writes to a broken pipe then only fail, and their errors are ignored.
    std::signal(SIGPIPE, SIG_IGN);
    write_report_line(code, where);
    note_failure_unless_noted(code, where);
    Files::close_all();
    wait_for_user();
    Host::end_program(FAILURE_STATUS);
}

void select_batch_failures(BatchFailureEnd end_run) {
    batch_end = end_run;
}
