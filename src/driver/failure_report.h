#pragma once
// Fatal failures: every operation that cannot be carried out ends the program here.
#include <cstdint>
#include <source_location>

enum FailureCode : int16_t {
    ILLEGAL_FUNCTION_CALL = 5,
    OVERFLOW = 6,
    DEVICE_FAULT = 25,
    DEVICE_IO_ERROR = 57,
    DISK_FULL = 61,
    BAD_FILE_NAME = 64,
    TOO_MANY_FILES = 67,
    DEVICE_UNAVAILABLE = 68,
    PERMISSION_DENIED = 70,
    DISK_NOT_READY = 71,
    DISK_MEDIA_ERROR = 72,
    PATH_FILE_ACCESS_ERROR = 75,
    PATH_NOT_FOUND = 76,
};

// The fixed message of a code, e.g. "Overflow".
const char* failure_message(FailureCode code);

// The location text shown after " at address ": two groups of four upper-case hex digits joined
// by a colon, derived from the calling site so that it is the same in every build.
void format_failure_location(const std::source_location& where, char out[10]);

// Writes the report at the console cursor, closes open files, asks for a key when a user is at
// the console, restores the display and the terminal and ends the process with status 0.
[[noreturn]] void raise_failure(FailureCode code,
                                std::source_location where = std::source_location::current());

// The batch renderer's way to end on a failure: one line "<program>: <message>..." on standard
// error and exit status 1, instead of the console report.
void select_batch_failures(const char* program_name);
