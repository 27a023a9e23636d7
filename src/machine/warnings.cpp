#include "machine/warnings.h"

#include <cstdarg>
#include <cstdio>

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
    if (!held) std::fprintf(stderr, "morvik: %s\n", text);
    kept.emplace_back(text);
}

const std::vector<std::string>& warnings() {
    return kept;
}

void hold_warnings() {
    held = true;
}

}  // namespace Machine
