#pragma once
// The batch renderer's command line: Linux-style options read into one record, every value
// checked before anything is painted. read_arguments ends the program on a bad or missing option
// with one line on standard error and exit status 1, and on --help with the options printed and
// status 0; parse_arguments says the same without ending anything.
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

// What the arguments ask for: the request, the help, or the first problem found in them.
struct ArgumentReading {
    RenderRequest request;  // complete and checked only when neither help nor a problem came
    bool help = false;
    std::string problem;  // one line without the program's name, e.g. "missing -o FILE: ..."
};

ArgumentReading parse_arguments(int argc, char** argv);

RenderRequest read_arguments(int argc, char** argv);

// The format that the name's extension selects, compared without regard to case; --raw selects
// the raw dump whatever the name. Any other extension ends the program.
OutputFormat format_of(std::string_view output, bool raw_requested);

const char* help_text();

// Writes "morvik-render: <problem>" on standard error and exits with status 1.
[[noreturn]] void usage_error(const std::string& problem);

}  // namespace RenderOptions
