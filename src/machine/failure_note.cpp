#include "machine/failure_note.h"

#include <cstdarg>
#include <cstdio>

namespace Machine {

namespace {

// A fixed buffer: a failure may come from anywhere, an allocation failure among them.
char note[512];

}  // namespace

void note_failure(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(note, sizeof note, format, arguments);
    va_end(arguments);
}

const char* failure_note() {
    return note;
}

}  // namespace Machine
