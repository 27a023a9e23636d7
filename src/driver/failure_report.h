#pragma once
// The failure report: the fixed message of every FailureCode, the address text, and the batch
// renderer's one-line form. raise_failure itself is declared in the ground (base/failure.h).
#include "base/failure.h"

// The fixed message of a code, e.g. "Overflow".
const char* failure_message(FailureCode code);

// The location text shown after " at address ": two groups of four upper-case hex digits joined
// by a colon, derived from the calling site so that it is the same in every build.
void format_failure_location(const SourceSite& where, char out[10]);

// The batch renderer's way to end on a failure: instead of the console report, end_run is called
// with the code; it must end the process (one line on standard error, exit status 1).
using BatchFailureEnd = void (*)(FailureCode code);
void select_batch_failures(BatchFailureEnd end_run);
