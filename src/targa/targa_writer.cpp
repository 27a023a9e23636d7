#include "targa/targa_writer.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace TargaWriter {
void save_screen(const std::string&, bool) { NOT_BUILT_YET(); }
void header_bytes(uint8_t*) { NOT_BUILT_YET(); }
void encode_row(const uint8_t*, bool, uint8_t*) { NOT_BUILT_YET(); }
}
