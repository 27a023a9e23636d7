/*
 * Turns a failure into one line on standard error and exit status 1. select registers end_run for
 * batch failures, and end_run joins the program name, the failure's message and whatever context
 * was last set.
 */
#include "render/batch_failure.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/printable_text.h"
#include "base/program_name.h"
#include "driver/failure_report.h"
#include "machine/files.h"
#include "machine/keyboard.h"

namespace BatchFailure {

namespace {

std::string run_context;

// A range test over the order of FailureCode's values: a file failure placed outside these two
// bounds would be reported without its file name.
bool is_file_failure(FailureCode code) {
    return code >= DEVICE_FAULT && code <= PATH_NOT_FOUND;
}

[[noreturn]] void end_run(FailureCode code) {
    std::string line = std::string(program_name()) + ": " + failure_message(code);
    if (code == OVERFLOW) {
        // The failing step had not polled yet when its position overflowed.
        line += " at step " + std::to_string(Machine::steps_walked() + 1);
    } else if (is_file_failure(code) && !Files::current_name().empty()) {
        line += ": " + printable_text(Files::current_name());
    }
    if (!run_context.empty()) line += " (" + run_context + ")";
    line += '\n';
    std::fputs(line.c_str(), stderr);
    Files::close_all();
    std::exit(1);
}

}  // namespace

void select(const char* name) {
    set_program_name(name);
    select_batch_failures(end_run);
}

void set_context(const std::string& context) {
    run_context = context;
}

}  // namespace BatchFailure
