// The harnesses' checks. A check that does not hold prints the harness's file and line and the
// condition, then what the harness shows of the state the input left, and aborts: libFuzzer keeps
// the input that did it and stops.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace FuzzCheck {

// Defined by each harness: what it prints after the failed check's line (nothing where the
// condition says it all).
void show_state();

[[noreturn]] inline void broken(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, what);
    show_state();
    std::abort();
}

}  // namespace FuzzCheck

// __FILE_NAME__ is the harness's own file name without its folders (the harnesses build with
// clang only).
#define BROKEN(what) FuzzCheck::broken(__FILE_NAME__, __LINE__, what)

#define CHECK(condition)                      \
    do {                                      \
        if (!(condition)) BROKEN(#condition); \
    } while (false)
