#include "machine/warnings.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/program_name.h"

namespace Machine {

namespace {

std::vector<std::string> kept;
bool held = false;

}  // namespace

void warn(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (!held) std::fprintf(stderr, "%s: %s\n", program_name(), text);
    kept.emplace_back(text);
}

const std::vector<std::string>& warnings() {
    return kept;
}

void hold_warnings() {
    held = true;
}

void write_held_warnings_in_signal() {
    if (!held) return;
    // The warnings are all found while the run starts, long before a signal can end a painting,
    // so the list is not being changed under the handler.
    const char* name = program_name();
    for (const std::string& warning : kept) {
        ssize_t ignored = write(STDERR_FILENO, name, std::strlen(name));
        ignored = write(STDERR_FILENO, ": ", 2);
        ignored = write(STDERR_FILENO, warning.data(), warning.size());
        ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
}

}  // namespace Machine
