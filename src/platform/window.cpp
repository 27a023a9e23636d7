#include "platform/window.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace Window {
bool open() { NOT_BUILT_YET(); }
void close() { NOT_BUILT_YET(); }
bool is_open() { NOT_BUILT_YET(); }
void present_frame() { NOT_BUILT_YET(); }
}
