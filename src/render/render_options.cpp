#include "render/render_options.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

enum OptionId : int {
    TYPE = 1000,
    X_MULTIPLIER,
    Y_MULTIPLIER,
    MAP,
    STEPS,
    STATS,
    QUIET,
    RAW,
};

const option LONG_OPTIONS[] = {
    {"type", required_argument, nullptr, TYPE},
    {"x", required_argument, nullptr, X_MULTIPLIER},
    {"y", required_argument, nullptr, Y_MULTIPLIER},
    {"map", required_argument, nullptr, MAP},
    {"steps", required_argument, nullptr, STEPS},
    {"output", required_argument, nullptr, 'o'},
    {"stats", no_argument, nullptr, STATS},
    {"quiet", no_argument, nullptr, QUIET},
    {"raw", no_argument, nullptr, RAW},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// An argument as a problem text shows it: control characters as \xHH, so that the problem stays
// one line whatever was typed.
std::string shown(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        if (code >= 32 && code != 127) {
            out += ch;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
        out += escaped;
    }
    return out;
}

// A whole decimal number with an optional sign and nothing around it, within low..high.
bool read_whole(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

using RenderOptions::ArgumentReading;
using RenderOptions::OutputFormat;

// The value of a whole-number option; a bad one leaves its problem in the reading.
int64_t whole_value(ArgumentReading& reading, const char* option_name, const char* text,
                    int64_t low, int64_t high) {
    int64_t value = 0;
    if (!read_whole(text, low, high, value)) {
        reading.problem = "bad value '" + shown(text) + "' for " + option_name +
                          ": it must be a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high);
    }
    return value;
}

bool gamma_map_named(ArgumentReading& reading, const char* text) {
    const std::string_view name = text;
    if (name == "gamma") return true;
    if (name != "linear")
        reading.problem = "bad value '" + shown(name) + "' for --map: it must be gamma or linear";
    return false;
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t k = 0; k < suffix.size(); ++k)
        if (lower_ascii(tail[k]) != suffix[k]) return false;
    return true;
}

// The format that the name's extension selects; false when it selects none.
bool format_named(std::string_view output, bool raw_requested, OutputFormat& format) {
    if (raw_requested || ends_with_ignoring_case(output, ".raw"))
        format = OutputFormat::RAW;
    else if (ends_with_ignoring_case(output, ".tga"))
        format = OutputFormat::TARGA;
    else if (ends_with_ignoring_case(output, ".png"))
        format = OutputFormat::PNG;
    else
        return false;
    return true;
}

std::string unknown_format_problem(std::string_view output) {
    return "cannot tell the format of '" + shown(output) +
           "': the name must end in .tga, .png or .raw (or give --raw)";
}

}  // namespace

namespace RenderOptions {

const char* help_text() {
    return "Usage: morvik-render --steps N -o FILE [OPTION]...\n"
           "Paints the picture that morvik shows after exactly N steps with the same settings,\n"
           "without a keyboard or a window, and writes it to FILE.\n"
           "\n"
           "      --type N         picture type 0 to 4 (default 0): 0 points, 1 scaled points,\n"
           "                       2 lines, 3 empty boxes, 4 filled boxes\n"
           "      --x N            horizontal multiplier, -32768 to 32767 (default 1)\n"
           "      --y N            vertical multiplier, -32768 to 32767 (default 1)\n"
           "      --map MAP        colour map: gamma or linear (default gamma)\n"
           "      --steps N        steps to paint, 0 to 9223372036854775807 (required);\n"
           "                       0 paints nothing and writes the blank picture\n"
           "  -o, --output FILE    the file to write (required); its extension, in any case,\n"
           "                       chooses the format:\n"
           "                         .tga  24-bit TARGA, the file morvik saves\n"
           "                         .png  8-bit indexed PNG, the colour map as its palette\n"
           "                         .raw  the 64000 colour indices, row by row from the top\n"
           "      --raw            write the raw indices whatever the extension\n"
           "      --stats          at the end, print steps, seconds and steps per second of\n"
           "                       the painting on standard output\n"
           "      --quiet          no progress bar (shown on standard error when it is a\n"
           "                       terminal and the run is long)\n"
           "  -h, --help           show this help and exit\n"
           "\n"
           "FILE follows the rules of morvik's saves: a name holding a control character or\n"
           "one of \" | + , ; < = > [ ] * ? is refused, and an existing file is replaced only\n"
           "once the new one is complete.\n"
           "Exit status: 0 when the file is written, 1 on any error (one line on standard\n"
           "error), including \"Overflow at step N\" when a multiplier throws the point out\n"
           "of range.\n";
}

void usage_error(const std::string& problem) {
    std::fprintf(stderr, "morvik-render: %s\n", problem.c_str());
    std::exit(1);
}

OutputFormat format_of(std::string_view output, bool raw_requested) {
    OutputFormat format = OutputFormat::TARGA;
    if (!format_named(output, raw_requested, format)) usage_error(unknown_format_problem(output));
    return format;
}

ArgumentReading parse_arguments(int argc, char** argv) {
    ArgumentReading reading;
    RenderRequest& request = reading.request;
    bool steps_given = false;
    bool output_given = false;
    bool raw_requested = false;

    // Our own messages replace getopt's; starting at 0 rescans from the first argument, so that
    // the arguments can be read more than once in one process.
    opterr = 0;
    optind = 0;
    while (reading.problem.empty() && !reading.help) {
        const int id = getopt_long(argc, argv, ":o:h", LONG_OPTIONS, nullptr);
        if (id == -1) break;
        switch (id) {
            case TYPE:
                request.settings.picture_type =
                    static_cast<int16_t>(whole_value(reading, "--type", optarg, 0, 4));
                break;
            case X_MULTIPLIER:
                request.settings.x_multiplier =
                    static_cast<int16_t>(whole_value(reading, "--x", optarg, -32768, 32767));
                break;
            case Y_MULTIPLIER:
                request.settings.y_multiplier =
                    static_cast<int16_t>(whole_value(reading, "--y", optarg, -32768, 32767));
                break;
            case MAP:
                request.settings.gamma_map = gamma_map_named(reading, optarg);
                break;
            case STEPS:
                request.steps = static_cast<uint64_t>(
                    whole_value(reading, "--steps", optarg, 0, static_cast<int64_t>(MAX_STEPS)));
                steps_given = true;
                break;
            case 'o':
                if (*optarg == '\0') {
                    reading.problem = "bad value '' for --output: it names no file";
                    break;
                }
                request.output = optarg;
                output_given = true;
                break;
            case STATS:
                request.stats = true;
                break;
            case QUIET:
                request.quiet = true;
                break;
            case RAW:
                raw_requested = true;
                break;
            case 'h':
                reading.help = true;
                break;
            case ':':
                reading.problem = "option '" + shown(argv[optind - 1]) + "' needs a value";
                break;
            default:
                // A short option is named by its letter (a byte above 127 comes negative); a long
                // one (unknown, ambiguous or given a value it does not take, whose number is
                // then in optopt) has already been stepped over.
                reading.problem =
                    "unknown option '" +
                    shown(optopt != 0 && optopt < 128 ? std::string{'-', static_cast<char>(optopt)}
                                                      : std::string(argv[optind - 1])) +
                    "' (see --help)";
                break;
        }
    }
    if (!reading.problem.empty() || reading.help) return reading;
    if (optind < argc)
        reading.problem = "unexpected argument '" + shown(argv[optind]) + "'";
    else if (!steps_given)
        reading.problem = "missing --steps N: the number of steps to paint";
    else if (!output_given)
        reading.problem = "missing -o FILE: the file to write";
    else if (!format_named(request.output, raw_requested, request.format))
        reading.problem = unknown_format_problem(request.output);
    return reading;
}

RenderRequest read_arguments(int argc, char** argv) {
    const ArgumentReading reading = parse_arguments(argc, argv);
    if (reading.help) {
        std::fputs(help_text(), stdout);
        std::exit(0);
    }
    if (!reading.problem.empty()) usage_error(reading.problem);
    return reading.request;
}

}  // namespace RenderOptions
