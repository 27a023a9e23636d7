#include "platform/host.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace Host {
void start() { NOT_BUILT_YET(); }
void end_program() { NOT_BUILT_YET(); }
void refresh_if_due() { NOT_BUILT_YET(); }
void refresh_now() { NOT_BUILT_YET(); }
void graphics_shown() { NOT_BUILT_YET(); }
void graphics_hidden() { NOT_BUILT_YET(); }
bool stdin_is_terminal() { NOT_BUILT_YET(); }
bool stdout_is_terminal() { NOT_BUILT_YET(); }
int64_t now_ns() { NOT_BUILT_YET(); }
}
