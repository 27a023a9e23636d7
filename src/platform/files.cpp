/*
 * Every function ends the process through std::abort, without running destructors or atexit
 * handlers, so none returns to its caller.
 */
#include "platform/files.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace Files {
void begin_file(const std::string&) { NOT_BUILT_YET(); }
void write_bytes(const uint8_t*, size_t) { NOT_BUILT_YET(); }
void finish_file() { NOT_BUILT_YET(); }
void close_all() { NOT_BUILT_YET(); }
}
namespace Files { const std::string& current_name() { NOT_BUILT_YET(); } }
