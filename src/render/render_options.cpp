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

int64_t whole_value(const char* option_name, const char* text, int64_t low, int64_t high) {
    int64_t value = 0;
    if (!read_whole(text, low, high, value)) {
        RenderOptions::usage_error("bad value '" + std::string(text) + "' for " + option_name +
                                   ": it must be a whole number from " + std::to_string(low) +
                                   " to " + std::to_string(high));
    }
    return value;
}

bool gamma_map_named(const char* text) {
    const std::string_view name = text;
    if (name == "gamma") return true;
    if (name == "linear") return false;
    RenderOptions::usage_error("bad value '" + std::string(name) +
                               "' for --map: it must be gamma or linear");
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
    if (raw_requested || ends_with_ignoring_case(output, ".raw")) return OutputFormat::RAW;
    if (ends_with_ignoring_case(output, ".tga")) return OutputFormat::TARGA;
    if (ends_with_ignoring_case(output, ".png")) return OutputFormat::PNG;
    usage_error("cannot tell the format of '" + std::string(output) +
                "': the name must end in .tga, .png or .raw (or give --raw)");
}

RenderRequest read_arguments(int argc, char** argv) {
    RenderRequest request;
    bool steps_given = false;
    bool output_given = false;
    bool raw_requested = false;

    // Our own messages replace getopt's; starting at 0 rescans from the first argument, so that
    // the arguments can be read more than once in one process.
    opterr = 0;
    optind = 0;
    for (;;) {
        const int id = getopt_long(argc, argv, ":o:h", LONG_OPTIONS, nullptr);
        if (id == -1) break;
        switch (id) {
            case TYPE:
                request.settings.picture_type =
                    static_cast<int16_t>(whole_value("--type", optarg, 0, 4));
                break;
            case X_MULTIPLIER:
                request.settings.x_multiplier =
                    static_cast<int16_t>(whole_value("--x", optarg, -32768, 32767));
                break;
            case Y_MULTIPLIER:
                request.settings.y_multiplier =
                    static_cast<int16_t>(whole_value("--y", optarg, -32768, 32767));
                break;
            case MAP:
                request.settings.gamma_map = gamma_map_named(optarg);
                break;
            case STEPS:
                request.steps = static_cast<uint64_t>(
                    whole_value("--steps", optarg, 0, static_cast<int64_t>(MAX_STEPS)));
                steps_given = true;
                break;
            case 'o':
                if (*optarg == '\0') usage_error("bad value '' for --output: it names no file");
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
                std::fputs(help_text(), stdout);
                std::exit(0);
            case ':':
                usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
            default:
                // A short option is named by its letter; a long one (unknown, ambiguous or given
                // a value it does not take) has already been stepped over.
                usage_error("unknown option '" +
                            (optopt > 0 && optopt < 128
                                 ? std::string{'-', static_cast<char>(optopt)}
                                 : std::string(argv[optind - 1])) +
                            "' (see --help)");
        }
    }
    if (optind < argc) usage_error(std::string("unexpected argument '") + argv[optind] + "'");
    if (!steps_given) usage_error("missing --steps N: the number of steps to paint");
    if (!output_given) usage_error("missing -o FILE: the file to write");
    request.format = format_of(request.output, raw_requested);
    return request;
}

}  // namespace RenderOptions
