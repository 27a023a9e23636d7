#pragma once
// Where an operation was called from, for the failure report's address. Built from the
// compiler's __builtin_FILE and __builtin_LINE, which GCC and clang both offer and which, as
// default arguments, name the site of the outermost call.
#include <cstdint>

struct SourceSite {
    const char* path;
    uint32_t number;

    static constexpr SourceSite current(const char* file = __builtin_FILE(),
                                        uint32_t line = __builtin_LINE()) {
        return SourceSite{file, line};
    }
    constexpr const char* file_name() const { return path; }
    constexpr uint32_t line() const { return number; }
};
