#include "driver/start_prompt.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace StartPrompt { void wait_for_start(const std::string&) { NOT_BUILT_YET(); } }
