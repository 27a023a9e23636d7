/*
 * Every function aborts the process when called; Host::start calls open before it selects the key
 * source, so a run ends there.
 */
#include "platform/terminal.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace Terminal {
void open() { NOT_BUILT_YET(); }
void restore() { NOT_BUILT_YET(); }
void read_waiting_keys() { NOT_BUILT_YET(); }
// Needs no return statement, because std::abort never returns.
bool read_byte(unsigned char&) { NOT_BUILT_YET(); }
void discard_waiting_keys() { NOT_BUILT_YET(); }
void wait_for_key() { NOT_BUILT_YET(); }
void present_console() { NOT_BUILT_YET(); }
void transcript_put(int16_t, int16_t, char) { NOT_BUILT_YET(); }
void transcript_line_end() { NOT_BUILT_YET(); }
void transcript_cleared() { NOT_BUILT_YET(); }
}
