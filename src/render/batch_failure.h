#pragma once
// Failures in a batch run: one line "<program>: <message>" on standard error and exit status 1,
// instead of the console report and its key prompt.
namespace BatchFailure {

// From now on a failure ends the run this way; program_name leads the line.
void select(const char* program_name);

}  // namespace BatchFailure
