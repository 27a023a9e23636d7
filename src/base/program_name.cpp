/*
 * Keeps the pointer, not a copy: the string must outlive its use.
 */
#include "base/program_name.h"

namespace {

const char* name_in_use = "morvik";

}  // namespace

const char* program_name() {
    return name_in_use;
}

void set_program_name(const char* name) {
    name_in_use = name;
}
