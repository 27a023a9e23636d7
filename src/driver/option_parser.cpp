#include "driver/option_parser.h"
#include <cstdlib>
#define NOT_BUILT_YET() std::abort()  // placeholder until this component is built

namespace OptionParser { void parse(std::string_view, PlotSettings&) { NOT_BUILT_YET(); } }
