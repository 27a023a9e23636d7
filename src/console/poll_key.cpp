#include "console/poll_key.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace PollKey {
int64_t calls_until_check = 1;
KeyText check_input() { NOT_BUILT_YET(); }
void select_source(KeySource) { NOT_BUILT_YET(); }
KeySource source() { NOT_BUILT_YET(); }
void push_key(KeyText) { NOT_BUILT_YET(); }
void script_key_after(uint64_t) { NOT_BUILT_YET(); }
}
namespace PollKey {
uint64_t scripted_polls_made() { NOT_BUILT_YET(); }
void script_progress(uint64_t, void (*)(uint64_t)) { NOT_BUILT_YET(); }
}
