#pragma once
// The batch renderer's command line: Linux-style options read into one record, every value
// checked before anything is painted. A bad or missing option ends the program with one line on
// standard error and exit status 1; --help prints the options and ends with status 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/plot_settings.h"

namespace RenderOptions {

enum class OutputFormat : uint8_t { TARGA, PNG, RAW };

constexpr uint64_t MAX_STEPS = 9223372036854775807u;  // 2^63 - 1

struct RenderRequest {
    PlotSettings settings;  // type, multipliers and map; save_name stays empty
    uint64_t steps = 0;
    std::string output;
    OutputFormat format = OutputFormat::TARGA;
    bool stats = false;
    bool quiet = false;
};

RenderRequest read_arguments(int argc, char** argv);

// The format that the name's extension selects, compared without regard to case; --raw selects
// the raw dump whatever the name. Any other extension ends the program.
OutputFormat format_of(std::string_view output, bool raw_requested);

const char* help_text();

// Writes "morvik-render: <problem>" on standard error and exits with status 1.
[[noreturn]] void usage_error(const std::string& problem);

}  // namespace RenderOptions
