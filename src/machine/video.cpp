#include "machine/video.h"

namespace Machine {

VideoMemory video{};

}  // namespace Machine
