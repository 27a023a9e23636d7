#include "driver/failure_report.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

const char* failure_message(FailureCode) { NOT_BUILT_YET(); }
void format_failure_location(const std::source_location&, char*) { NOT_BUILT_YET(); }
void raise_failure(FailureCode, std::source_location) { NOT_BUILT_YET(); }
void select_batch_failures(const char*) { NOT_BUILT_YET(); }
