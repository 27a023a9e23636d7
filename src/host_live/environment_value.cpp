/*
 * Walks a null-terminated string byte by byte, passing printable ASCII through and escaping the
 * rest.
 */
#include "host_live/environment_value.h"

#include <cstdio>

namespace EnvironmentValue {

std::string printable(const char* text) {
    std::string shown;
    for (const char* at = text; *at != '\0'; ++at) {
        // Where char is signed, byte 0xE9 would otherwise reach snprintf as a negative int and not
        // print as \xe9.
        const auto code = static_cast<unsigned char>(*at);
        if (code >= 32 && code < 127) {
            shown.push_back(*at);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace EnvironmentValue
