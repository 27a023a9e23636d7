#pragma once
// Fatal failures: every operation that cannot be carried out ends the program through
// raise_failure. The ground of the tree: every folder may include this header.
#include <cstdint>

#include "base/source_site.h"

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

// Writes the report at the console cursor, closes open files, asks for a key when a user is at
// the console, restores the display and the terminal and ends the process. Never returns.
// Defined with the failure report (driver/failure_report.cpp).
[[noreturn]] void raise_failure(FailureCode code, SourceSite where = SourceSite::current());
