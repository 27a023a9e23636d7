#pragma once
// Reads the command text once, left to right, fills PlotSettings and reports each option.
#include <string_view>

#include "base/plot_settings.h"

namespace OptionParser {

void parse(std::string_view command_text, PlotSettings& settings);

}  // namespace OptionParser
