#include "console/text_console.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace TextConsole {
const Screen& screen() { NOT_BUILT_YET(); }
std::string row_text(int16_t) { NOT_BUILT_YET(); }
void clear() { NOT_BUILT_YET(); }
void locate(int16_t, int16_t) { NOT_BUILT_YET(); }
void write(std::string_view) { NOT_BUILT_YET(); }
void write_line(std::string_view) { NOT_BUILT_YET(); }
void write_int_line(int16_t) { NOT_BUILT_YET(); }
void set_width(int16_t) { NOT_BUILT_YET(); }
std::string number_text(int16_t) { NOT_BUILT_YET(); }
}
