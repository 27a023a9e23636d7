#pragma once
// Failures in a batch run: one line "<program>: <message>" on standard error and exit status 1,
// instead of the console report and its key prompt.
#include <string>

namespace BatchFailure {

// From now on a failure ends the run this way, and name leads every line the program writes on
// standard error (its warnings too).
void select(const char* name);
// What the run is doing, added to the line of a failure in brackets (such as the frame being
// made); empty for nothing.
void set_context(const std::string& context);

}  // namespace BatchFailure
