/*
 * Turns a command line, and with --from also the recipe carried by a picture, into one checked
 * request for a render. getopt_long feeds the options one by one into an ArgumentReading, which
 * holds the request and the text of a problem, while a side record notes what was given, since a
 * given value can equal a default. Checks that weigh several options against each other run after
 * the scan, in a fixed order, because options may come in any order. A recipe is read first and
 * the command line scanned again over it. Parsing reports problems as text; printing and exiting
 * are left to thin wrappers.
 */
#include "render/render_options.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/count_text.h"
#include "base/printable_text.h"
#include "base/program_name.h"
#include "base/thousands.h"
#include "colourmap/formula_maps.h"
#include "colourmap/gimp_palette.h"
#include "colourmap/tone_map.h"
#include "painter/walk_generator.h"
#include "render/recipe.h"

namespace {

// The ids start at 1000 to stay clear of the character codes that getopt_long returns for the
// short options and for its own ':' and '?', so that one switch can tell them all apart. They also
// stay clear of 0, which option_named returns for no match.
enum OptionId : int {
    TYPE = 1000,
    X_MULTIPLIER,
    Y_MULTIPLIER,
    MAP,
    PALETTE,
    START,
    SIZE,
    STEPS,
    STATS,
    QUIET,
    RAW,
    FRAMES,
    SPACING,
    FPS,
    HOLD,
    SCALE,
    TONE,
    GENERATOR,
    CYCLE,
    VERSION,
    FROM,
    INFO,
};

// With a null flag pointer getopt_long returns the last field of the entry. --output and --help
// share the codes of -o and -h, so both spellings take the same path. The all-null entry ends the
// table for getopt_long and for the loop in takes_separate_value, and must stay last.
const option LONG_OPTIONS[] = {
    {"type", required_argument, nullptr, TYPE},
    {"x", required_argument, nullptr, X_MULTIPLIER},
    {"y", required_argument, nullptr, Y_MULTIPLIER},
    {"map", required_argument, nullptr, MAP},
    {"palette", required_argument, nullptr, PALETTE},
    {"start", required_argument, nullptr, START},
    {"size", required_argument, nullptr, SIZE},
    {"steps", required_argument, nullptr, STEPS},
    {"output", required_argument, nullptr, 'o'},
    {"frames", required_argument, nullptr, FRAMES},
    {"spacing", required_argument, nullptr, SPACING},
    {"fps", required_argument, nullptr, FPS},
    {"hold", required_argument, nullptr, HOLD},
    {"scale", required_argument, nullptr, SCALE},
    {"tone", required_argument, nullptr, TONE},
    {"generator", required_argument, nullptr, GENERATOR},
    {"cycle", required_argument, nullptr, CYCLE},
    {"stats", no_argument, nullptr, STATS},
    {"quiet", no_argument, nullptr, QUIET},
    {"raw", no_argument, nullptr, RAW},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION},
    {"from", required_argument, nullptr, FROM},
    {"info", required_argument, nullptr, INFO},
    {nullptr, 0, nullptr, 0},
};

// Printed alone when the program is run without arguments. The help text opens with its own copy
// of this line, so a change belongs in both.
const char* const USAGE_LINE = "Usage: morvik-render --steps N -o FILE [OPTION]...\n";

// Which of the options that shape an animation were given, to refuse them where they do nothing.
struct AnimationOptions {
    // These flags stand beside the values because a value cannot tell whether it was given:
    // --frames 100 stores the same number as the default. With --from, apply_recipe also sets them
    // for the recipe's options that it keeps.
    bool frames = false;
    bool spacing = false;
    bool fps = false;
    bool hold = false;
};

// The argument in quotes, escaped. Built by appending: GCC 12 warns falsely about a literal +
// std::string here (-Wrestrict).
std::string quoted(std::string_view text) {
    std::string shown = "'";
    shown += printable_text(text);
    shown += '\'';
    return shown;
}

using RenderOptions::ArgumentReading;
using RenderOptions::OutputFormat;

// The value of a whole-number option; a bad one leaves its problem in the reading.
int64_t whole_value(ArgumentReading& reading, const char* option_name, const char* text,
                    int64_t low, int64_t high) {
    // The callers store the returned value even when the text was bad, and rely on the problem to
    // keep the request from being used. The range they pass is also what lets them narrow the
    // result to int16_t or uint32_t without loss.
    int64_t value = 0;
    if (!read_signed_count(text, low, high, value)) {
        reading.problem = "bad value " + quoted(text) + " for " + option_name +
                          ": it must be a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high);
    }
    return value;
}

uint64_t count_value(ArgumentReading& reading, const char* option_name, const char* text,
                     uint64_t low, uint64_t high) {
    uint64_t value = 0;
    // read_count is given only the upper bound, so the lower one is tested here: --frames 0 reads
    // well as 0 and is then refused for being below 1.
    if (!read_count(text, high, value) || value < low) {
        reading.problem = "bad value " + quoted(text) + " for " + option_name +
                          ": it must be a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + " (digits, a suffix k M G T, or such as 1e6)";
    }
    return value;
}

// Seconds with an optional decimal fraction, in hundredths (rounded, halves up).
uint32_t hundredths_value(ArgumentReading& reading, const char* option_name, const char* text,
                          uint32_t high_seconds) {
    const std::string_view digits = text;
    // A sign, an exponent or a word has a character outside this set, so "-1", "1e3" and "inf" are
    // refused before any conversion.
    const bool plain = !digits.empty() && digits.find_first_not_of("0123456789.") == digits.npos;
    // Only digits and points reach strtod, so the locale's decimal point (always "." here: the
    // program never sets a locale) and its other forms (hex, exponents, inf) do not matter; the
    // C++ libraries we build with do not all read floating-point numbers with from_chars.
    char* end = nullptr;
    // strtod stops where the number ends: "1.2.3" leaves end before ".3", and a lone "." leaves it
    // at the start of the text. Neither is the end of the text, so both are refused below.
    const double seconds = plain ? std::strtod(text, &end) : -1;
    // When the text is not plain, end is still null; the first test settles the matter before end
    // is compared.
    if (!plain || end != text + digits.size() || !(seconds >= 0 && seconds <= high_seconds)) {
        reading.problem = "bad value " + quoted(text) + " for " + option_name +
                          ": it must be a number of seconds from 0 to " +
                          std::to_string(high_seconds) + ", such as 2 or 0.5";
        return 0;
    }
    // Adding a half before rounding down rounds to the nearest hundredth: 0.5 gives 50, and 0.126
    // gives 12.6 + 0.5 = 13.1, so 13.
    return static_cast<uint32_t>(std::floor(seconds * 100 + 0.5));
}

using ColourMapChoice::ColourMap;

// One of the two classic maps by name; false for any other name.
bool classic_map_named(std::string_view name, ColourMap& map) {
    // The name must match in full and in lower case. On a match only the kind of the map changes,
    // and on any other name the map is left as it was, so a caller can go on to try other kinds of
    // palette.
    if (name != "gamma" && name != "linear") return false;
    map.kind = name == "gamma" ? ColourMap::GAMMA : ColourMap::LINEAR;
    return true;
}

// --map and --palette write the same two fields of the request, so of the two the one given later
// wins. The name is stored only once it is known to be one of the two maps.
void read_map(ArgumentReading& reading, const char* text) {
    if (classic_map_named(text, reading.request.palette))
        reading.request.palette_name = text;
    else
        reading.problem = "bad value " + quoted(text) + " for --map: it must be gamma or linear";
}

// --size WxH, each side SIZED_SURFACE_MIN to SIZED_SURFACE_MAX.
void read_size(ArgumentReading& reading, const char* text) {
    const std::string_view size = text;
    // The split is at the first x: "1920x1080" gives 1920 and 1080. Text after a second x stays in
    // the height's part.
    const size_t cross = size.find('x');
    int64_t width = 0, height = 0;
    const int64_t low = Machine::SIZED_SURFACE_MIN, high = Machine::SIZED_SURFACE_MAX;
    // Digits on both sides, no sign: read_signed_count alone would take "+320" or "1k".
    const bool digits_only =
        !size.empty() && size.find_first_not_of("0123456789x") == std::string_view::npos;
    // The test for a missing x has to come before the two substr calls: npos + 1 wraps to 0, and
    // the whole text would then be read as the height.
    if (!digits_only || cross == std::string_view::npos ||
        !read_signed_count(size.substr(0, cross), low, high, width) ||
        !read_signed_count(size.substr(cross + 1), low, high, height)) {
        reading.problem = "bad value " + quoted(size) +
                          " for --size: it must be WIDTHxHEIGHT, each a whole number from " +
                          std::to_string(low) + " to " + std::to_string(high) +
                          ", such as 1920x1080";
        return;
    }
    // Both sides are stored together, only after both have passed, so a bad height cannot leave a
    // new width beside the old height. The limits, 16 to 8192, fit in int16_t.
    reading.request.width = static_cast<int16_t>(width);
    reading.request.height = static_cast<int16_t>(height);
}

// --palette: a classic map, a map computed from a formula, or else a GIMP palette file.
void read_palette(ArgumentReading& reading, const char* text) {
    // The name is stored before the palette is read, whatever comes of it. apply_recipe later
    // looks at this name to tell a built-in palette from a file.
    reading.request.palette_name = text;
    std::string why;
    switch (ColourMapChoice::read_named(text, reading.request.palette, why)) {
        case ColourMapChoice::PaletteReading::FOUND:
            return;
        case ColourMapChoice::PaletteReading::UNREADABLE:
            reading.problem = "cannot read the palette file " + quoted(text) + ": " + why +
                              " (--palette takes gamma, linear, " + FormulaMaps::NAMES +
                              " or a GIMP palette file)";
            return;
        case ColourMapChoice::PaletteReading::BAD_FILE:
            reading.problem = "bad palette file " + quoted(text) + ", " + why;
            return;
    }
}

// An unknown name still returns LINEAR, because something must be returned; the problem left in
// the reading is what marks the value as bad.
FrameSchedule::Spacing spacing_named(ArgumentReading& reading, const char* text) {
    const std::string_view name = text;
    if (name == "log") return FrameSchedule::Spacing::LOG;
    if (name != "linear")
        reading.problem = "bad value " + quoted(name) + " for --spacing: it must be linear or log";
    return FrameSchedule::Spacing::LINEAR;
}

// Only the 26 ASCII capitals change, and no locale is asked, so the bytes of a name in UTF-8 pass
// through as they are.
char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the text's characters are lowered, so the suffix must be passed in lower case: "WALK.PNG"
// ends with ".png", while a suffix ".PNG" would match nothing. A text that is just the suffix
// matches too.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t k = 0; k < suffix.size(); ++k)
        if (lower_ascii(tail[k]) != suffix[k]) return false;
    return true;
}

// The format that the name's extension selects; false when it selects none.
bool format_named(std::string_view output, bool raw_requested, OutputFormat& format) {
    // --raw is tested first and so wins over the extension: walk.png with --raw is a raw file.
    // When nothing matches, the format is left untouched.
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

// The video that the name's extension selects; false when it selects none.
bool video_named(std::string_view output, RenderOptions::VideoFormat& video) {
    using RenderOptions::VideoFormat;
    // On false the video is left untouched, which lets choose_output pass the request's own field
    // before it knows whether the name is a video's.
    if (ends_with_ignoring_case(output, ".mp4"))
        video = VideoFormat::MP4;
    else if (ends_with_ignoring_case(output, ".webm"))
        video = VideoFormat::WEBM;
    else if (ends_with_ignoring_case(output, ".mkv"))
        video = VideoFormat::MKV;
    else
        return false;
    return true;
}

// Shared by choose_output and format_of, so that the same refusal reads the same from both.
std::string unknown_format_problem(std::string_view output) {
    return "cannot tell the format of " + quoted(output) +
           " (-o): the name must end in .tga, .png, .raw, .gif, .mp4, .webm or .mkv (or give "
           "--raw)";
}

void read_tone(ArgumentReading& reading, const char* text) {
    if (!tone_named(text, reading.request.tone))
        reading.problem =
            "bad value " + quoted(text) + " for --tone: it must be classic, equalize or stretch";
}

void read_generator(ArgumentReading& reading, const char* text) {
    if (!generator_named(text, reading.request.settings.generator))
        reading.problem =
            "bad value " + quoted(text) + " for --generator: it must be classic or long";
}

// The range of --start for the generator chosen, in a problem's words.
std::string start_problem(std::string_view text, WalkGeneratorKind generator) {
    // The generator may not be final when this is called from the middle of a scan: for a
    // malformed --start followed by --generator long the range shown is the classic one. The note
    // in brackets about the long generator covers that case.
    return "bad value " + quoted(text) + " for --start: it must be a whole number from 0 to " +
           std::to_string(WalkGenerator::highest_start(generator)) +
           (generator == WalkGeneratorKind::LONG
                ? std::string(" with --generator long")
                : " (--generator long takes 0 to " +
                      std::to_string(WalkGenerator::highest_start(WalkGeneratorKind::LONG)) + ")");
}

// The start once every option is read: the generator's own where none was given, else one that
// the generator takes.
void check_start(ArgumentReading& reading) {
    RenderOptions::RenderRequest& request = reading.request;
    const WalkGeneratorKind generator = request.settings.generator;
    // This runs after a recipe and the command line have been joined, so a start from the recipe
    // is measured against a generator given beside it. A start of 16777216, one past the classic
    // range, is refused with classic and accepted with long.
    if (!request.start_given)
        request.start = WalkGenerator::default_start(generator);
    else if (request.start > WalkGenerator::highest_start(generator))
        reading.problem = start_problem(std::to_string(request.start), generator);
}

// --cycle N: a turn of the palette in N frames, each at least one entry further.
constexpr uint32_t MAX_CYCLE_FRAMES = 256;

// The kind of output that the name and --raw choose, and the format of its pictures.
void choose_output(ArgumentReading& reading, bool raw_requested) {
    using RenderOptions::OutputKind;
    RenderOptions::RenderRequest& request = reading.request;
    // The pattern's own problem goes straight into the reading, which must therefore be free of
    // problems when this is called; otherwise the next line would stop on an older one.
    request.pattern = NamePattern::read(request.output, reading.problem);
    if (!reading.problem.empty()) return;
    // The extension is judged on the name of frame 1 rather than on the pattern, so that numbered
    // and single names go through the same tests.
    const std::string first_name = NamePattern::file_name(request.pattern, 1);
    const bool gif_name = !raw_requested && ends_with_ignoring_case(first_name, ".gif");
    // With --raw neither test can succeed, so walk.gif with --raw goes on to format_named and
    // becomes a raw still picture.
    const bool video_name = !raw_requested && video_named(first_name, reading.request.video);
    if (request.pattern.numbered) {
        request.kind = OutputKind::NUMBERED;
        if (gif_name || video_name) {
            reading.problem = "bad value " + quoted(request.output) +
                              " for -o: numbered frames are still pictures, .tga, .png or .raw; "
                              "a single name ending in .gif, .mp4, .webm or .mkv writes the "
                              "animation";
            return;
        }
    } else {
        // Without a frame number the part before it is the whole name. It replaces the text as
        // given, so from here on the output is a file name and no longer a pattern.
        request.output = request.pattern.before;
        if (gif_name || video_name) {
            request.kind = gif_name ? OutputKind::GIF : OutputKind::VIDEO;
            return;
        }
    }
    // Only still pictures and numbered frames get here, so the format has no meaning for a GIF or
    // a video. For a single still picture the kind is not set at all: the one the request started
    // with stands.
    if (!format_named(first_name, raw_requested, request.format))
        reading.problem = unknown_format_problem(first_name);
}

// --cycle writes a GIF of the finished picture: a .gif name, and none of the time-lapse's
// options, which would shape frames that it does not make.
void check_cycle(ArgumentReading& reading, const AnimationOptions& given) {
    using RenderOptions::OutputKind;
    RenderOptions::RenderRequest& request = reading.request;
    // Zero stands for an option not given; --cycle itself takes nothing below 2, so the two cannot
    // be confused.
    if (request.cycle_frames == 0) return;
    // --fps is left out of this list on purpose, as it sets the rate of the turning colours. When
    // several of the others were given, the first in this order is the one named.
    const char* time_lapse_option = given.frames    ? "--frames"
                                    : given.spacing ? "--spacing"
                                    : given.hold    ? "--hold"
                                                    : nullptr;
    // The kind must already have been chosen from the name: a cycle begins as GIF here and becomes
    // CYCLE only when both refusals have been passed.
    if (request.kind != OutputKind::GIF)
        reading.problem =
            "--cycle turns the finished picture's colours in an animated GIF: "
            "name a .gif file";
    else if (time_lapse_option != nullptr)
        reading.problem = std::string(time_lapse_option) +
                          " shapes the frames of a time-lapse; --cycle makes its frames from "
                          "the finished picture (give --fps for its rate)";
    else
        request.kind = OutputKind::CYCLE;
}

// The animation options apply where there are frames; the rate to a GIF and a video, the hold on
// the last frame only to a GIF, the one of them that starts over.
void check_animation_options(ArgumentReading& reading, const AnimationOptions& given) {
    using RenderOptions::OutputKind;
    const OutputKind kind = reading.request.kind;
    // One option is enough for the message; --frames is named before --spacing when both were
    // given.
    const char* frames_option = given.frames ? "--frames" : given.spacing ? "--spacing" : nullptr;
    const bool timed = kind == OutputKind::GIF || kind == OutputKind::VIDEO;
    // The order of the branches decides which problem is told. For walk.png with --frames 10 --fps
    // 30 it is the missing frames; with --fps 30 alone the first branch is passed over and the
    // second refuses the rate. A .gif name passes all three.
    if (kind == OutputKind::STILL && frames_option != nullptr)
        reading.problem = std::string(frames_option) +
                          " needs frames to make: name a .gif, .mp4, .webm or .mkv file, or "
                          "numbered files such as frames/walk-%04d.png";
    else if (!timed && (given.fps || given.hold))
        reading.problem = std::string(given.fps ? "--fps" : "--hold") +
                          " times a GIF animation or a video: name a .gif, .mp4, .webm or .mkv "
                          "file (numbered frames get their rate from the video encoder)";
    else if (kind == OutputKind::VIDEO && given.hold)
        reading.problem =
            "--hold keeps a GIF on its last frame before it starts over: a video plays once and "
            "stops on its last frame";
}

// A TARGA file is the one morvik saves and a raw file the surface's own indices: both keep one
// pixel a picture pixel, so a --scale for them is refused rather than ignored.
void check_scale(ArgumentReading& reading, bool scale_given) {
    const RenderOptions::RenderRequest& request = reading.request;
    // The classic size counts however it came about: --size 320x200 is treated just like no --size
    // at all.
    const bool classic_size =
        request.width == Machine::SURFACE_WIDTH && request.height == Machine::SURFACE_HEIGHT;
    // A scale of 1 enlarges nothing, so it is let through here at any size, but it still has to
    // pass the test of the format below.
    if (scale_given && request.scale > 1 && !classic_size) {
        // A large surface enlarged would need its copy in memory many times over; a picture of
        // another size is painted at the size wanted instead.
        reading.problem =
            "--scale enlarges the classic 320x200 picture: with --size, paint the size you want";
        return;
    }
    // The kinds are tested beside the format because choose_output sets no format for a GIF or a
    // video. What remains is a still picture or numbered frames, where only PNG takes a scale; for
    // a .tga even --scale 1 is refused.
    if (!scale_given || request.kind == RenderOptions::OutputKind::GIF ||
        request.kind == RenderOptions::OutputKind::VIDEO ||
        request.kind == RenderOptions::OutputKind::CYCLE || request.format == OutputFormat::PNG)
        return;
    reading.problem =
        "--scale enlarges .png, .gif and video pictures: a .tga file is always the file morvik "
        "saves, and a .raw file the picture's own indices";
}

// What the command line (or a recipe) gave, beyond the values in the request.
struct OptionsGiven {
    // Repeated options appear once for each time they were given. The list answers two questions:
    // whether --info stands alone, and which of a recipe's options the command line replaces.
    std::vector<int> ids;  // every option given, in order
    bool steps = false;
    bool output = false;
    bool raw = false;
    bool scale = false;
    bool size = false;
    bool from = false;
    bool info = false;
    AnimationOptions animation;
    // The text is kept beside the number because a leading '+', which makes the count an addition
    // to the recipe's, cannot be seen in the number.
    std::string steps_text;
    std::string from_file;
};

// One option with a value, or a flag; its problem, if any, in the reading.
void read_option(ArgumentReading& reading, int id, const char* text, OptionsGiven& given) {
    RenderOptions::RenderRequest& request = reading.request;
    // The id is noted before the value is checked, so an option with a bad value counts as given
    // too. This one function serves both the command line and a recipe, which keeps their ranges
    // and messages the same.
    given.ids.push_back(id);
    switch (id) {
        case TYPE:
            request.settings.picture_type =
                static_cast<int16_t>(whole_value(reading, "--type", text, 0, 4));
            break;
        case X_MULTIPLIER:
            // The range is that of int16_t in full, so the cast keeps each accepted value.
            request.settings.x_multiplier =
                static_cast<int16_t>(whole_value(reading, "--x", text, -32768, 32767));
            break;
        case Y_MULTIPLIER:
            request.settings.y_multiplier =
                static_cast<int16_t>(whole_value(reading, "--y", text, -32768, 32767));
            break;
        case MAP:
            read_map(reading, text);
            break;
        case PALETTE:
            read_palette(reading, text);
            break;
        case SIZE:
            read_size(reading, text);
            given.size = true;
            break;
        case START:
            // Any 64-bit value here: whether the generator takes it is checked once every
            // option is read, since --generator may come after it.
            if (!start_named(text, request.start))
                reading.problem = start_problem(text, request.settings.generator);
            // This flag lives in the request rather than in the side record, as check_start needs
            // it and is handed only the reading.
            request.start_given = true;
            break;
        case TONE:
            read_tone(reading, text);
            break;
        case GENERATOR:
            read_generator(reading, text);
            break;
        case CYCLE:
            // The lower bound of 2 keeps 0 free to mean that no cycle was asked for, which is what
            // check_cycle tests.
            request.cycle_frames =
                static_cast<uint32_t>(whole_value(reading, "--cycle", text, 2, MAX_CYCLE_FRAMES));
            break;
        case STEPS:
            request.steps = count_value(reading, "--steps", text, 0, RenderOptions::MAX_STEPS);
            given.steps = true;
            given.steps_text = text;
            break;
        case 'o':
            // An empty name leaves the output marked as not given, and the problem ends the scan.
            if (*text == '\0') {
                reading.problem = "bad value '' for -o: it names no file";
                break;
            }
            // The extension is not looked at yet, since a --raw later on the line would change
            // what it means.
            request.output = text;
            given.output = true;
            break;
        case FRAMES:
            request.frames = static_cast<uint32_t>(
                count_value(reading, "--frames", text, 1, RenderOptions::MAX_FRAMES));
            given.animation.frames = true;
            break;
        case SPACING:
            request.spacing = spacing_named(reading, text);
            given.animation.spacing = true;
            break;
        case FPS:
            request.fps = static_cast<uint32_t>(
                whole_value(reading, "--fps", text, 1, RenderOptions::MAX_FPS));
            given.animation.fps = true;
            break;
        case HOLD:
            request.hold_hundredths =
                hundredths_value(reading, "--hold", text, RenderOptions::MAX_HOLD_SECONDS);
            given.animation.hold = true;
            break;
        case SCALE:
            request.scale = static_cast<int>(
                whole_value(reading, "--scale", text, 1, RenderOptions::MAX_SCALE));
            given.scale = true;
            break;
        case STATS:
            request.stats = true;
            break;
        case QUIET:
            request.quiet = true;
            break;
        case RAW:
            given.raw = true;
            break;
        case FROM:
        case INFO:
            if (*text == '\0') {
                reading.problem = std::string("bad value '' for ") +
                                  (id == FROM ? "--from" : "--info") + ": it names no file";
                break;
            }
            // The comparisons are merged in with |= so that reading one of the two options cannot
            // clear the flag of the other.
            given.from |= id == FROM;
            given.info |= id == INFO;
            (id == FROM ? given.from_file : request.info_file) = text;
            break;
        default:
            break;
    }
}

// The command line into the reading, over whatever it holds already.
void scan_command_line(int argc, char** argv, ArgumentReading& reading, OptionsGiven& given) {
    // Our own messages replace getopt's; starting at 0 rescans from the first argument, so that
    // the arguments can be read more than once in one process.
    opterr = 0;
    optind = 0;
    // The scan ends at the first problem, --help or --version, so what comes first on the line
    // decides: --help before a bad option shows the help, and after it the problem is reported.
    while (reading.problem.empty() && !reading.help && !reading.version) {
        // The leading colon makes getopt_long return ':' for a missing value; without it that case
        // would come back as '?' and be reported as an unknown option.
        const int id = getopt_long(argc, argv, ":o:h", LONG_OPTIONS, nullptr);
        if (id == -1) break;
        switch (id) {
            case 'h':
                reading.help = true;
                break;
            case VERSION:
                reading.version = true;
                break;
            case ':':
                // When a value is missing the option was the last argument, and optind has already
                // moved past it, so it is the one just before.
                reading.problem = "option " + quoted(argv[optind - 1]) + " needs a value";
                break;
            case '?':
                // A short option is named by its letter (a byte above 127 comes negative); a long
                // one (unknown, ambiguous or given a value it does not take, whose number is
                // then in optopt) has already been stepped over.
                reading.problem =
                    "unknown option " +
                    quoted(optopt != 0 && optopt < 128 ? std::string{'-', static_cast<char>(optopt)}
                                                       : std::string(argv[optind - 1])) +
                    " (see --help)";
                break;
            default:
                read_option(reading, id, optarg, given);
                break;
        }
    }
    // getopt_long moves arguments that are no options to the end, so after a full scan optind
    // points at the first of them. When the scan was cut short, optind still stands among unread
    // options, hence the tests before it.
    if (reading.problem.empty() && !reading.help && !reading.version && optind < argc)
        reading.problem = "unexpected argument " + quoted(argv[optind]);
}

// Names must be whole and carry their two dashes: unlike getopt_long, this takes no shortened
// names, and "-o" is not found. The loop also visits the entry that ends the table, whose name is
// null, so that is tested first.
int option_named(std::string_view name) {
    for (const option& entry : LONG_OPTIONS)
        if (entry.name != nullptr && name.substr(0, 2) == "--" && name.substr(2) == entry.name)
            return entry.val;
    return 0;
}

// The map is a throwaway: looking a name up fills in its colours, but only the answer is wanted
// here.
bool built_in_palette(const char* name) {
    ColourMap map;
    return classic_map_named(name, map) || FormulaMaps::colours_named(name, map.own);
}

// A recipe's option. A palette file that it names is not read: the picture's own colours,
// which the file carries, are that palette.
void read_recipe_option(ArgumentReading& reading, int id, const std::string& value,
                        const uint8_t colours[256][3], OptionsGiven& given) {
    // For a palette file read_option would open the file by its name, which may no longer exist or
    // may have changed. This branch does its work instead, including the note of the id.
    if (id == PALETTE && !built_in_palette(value.c_str())) {
        given.ids.push_back(id);
        reading.request.palette.kind = ColourMap::OWN_COLOURS;
        // The size has to be taken from the member: the parameter colours is only a pointer here,
        // and its size would be that of a pointer.
        std::memcpy(reading.request.palette.own, colours, sizeof reading.request.palette.own);
        reading.request.palette_name = value;
        return;
    }
    read_option(reading, id, value.c_str(), given);
}

// --map and --palette count as one option, since they set the same colours. With --map linear on
// the command line a recipe's --palette is dropped, and the recipe's palette file is then no
// obstacle to its tone in apply_recipe.
bool given_on_command_line(int id, const OptionsGiven& given) {
    for (const int seen : given.ids)
        if (seen == id || (seen == MAP && id == PALETTE) || (seen == PALETTE && id == MAP))
            return true;
    return false;
}

// Whether a recipe's option shapes what the command line writes: the frames only where there
// are frames, the timing only in a GIF, the scale only for a PNG or a GIF of the classic size.
bool recipe_option_applies(int id, const RenderOptions::RenderRequest& output, bool classic_size) {
    using RenderOptions::OutputKind;
    // The request passed here holds the command line's own choice of output. Options that do not
    // fit it are dropped instead of refused: a recipe with --frames 50, painted into big.png,
    // would otherwise fail in check_animation_options over an option the user never typed.
    switch (id) {
        case FRAMES:
        case SPACING:
            return output.kind != OutputKind::STILL;
        case FPS:
        case HOLD:
        case CYCLE:
            // A recipe's --cycle is judged while the kind is still GIF, because check_cycle, which
            // turns it into CYCLE, runs only after the recipe has been joined in.
            return output.kind == OutputKind::GIF;
        case SCALE:
            // These are the conditions under which check_scale would accept an enlargement, so a
            // recipe's scale that is kept does not fail there.
            return classic_size &&
                   (output.kind == OutputKind::GIF || output.format == OutputFormat::PNG);
        default:
            return true;
    }
}

bool is_classic_size(const RenderOptions::RenderRequest& request) {
    return request.width == Machine::SURFACE_WIDTH && request.height == Machine::SURFACE_HEIGHT;
}

// --from FILE: the file's recipe, checked on its own as the command line is, then read into the
// reading under the command line, whose options replace the recipe's. `recipe_steps` is the
// recipe's count, which --steps +N continues.
bool apply_recipe(int argc, char** argv, RenderOptions::RecipeSource source,
                  ArgumentReading& reading, OptionsGiven& given, uint64_t& recipe_steps) {
    // The function that reads the picture is supplied by the caller; one that passes none cannot
    // use --from.
    if (source == nullptr) {
        reading.problem = "--from reads its file only in morvik-render itself";
        return false;
    }
    // This is checked before the file is opened, because the output's kind and format decide which
    // of the recipe's options are kept.
    if (!given.output) {
        reading.problem = "missing -o FILE: the file to write";
        return false;
    }
    std::string text, why;
    uint8_t colours[256][3] = {};
    if (!source(given.from_file, text, colours, why)) {
        reading.problem = why;
        return false;
    }
    std::vector<std::pair<std::string, std::string>> options;
    const std::string of_file = "the recipe in " + quoted(given.from_file);
    if (!Recipe::read(text, options, why)) {
        reading.problem = of_file + " is not one: " + why;
        return false;
    }
    // The first pass reads every option of the recipe by itself. A bad value is thus reported as
    // the recipe's fault, even where the command line would have replaced that option.
    ArgumentReading alone;
    OptionsGiven alone_given;
    for (const auto& [name, value] : options) {
        read_recipe_option(alone, option_named(name), value, colours, alone_given);
        if (!alone.problem.empty()) {
            reading.problem = of_file + " is wrong: " + alone.problem;
            return false;
        }
    }
    // The count is taken from this pass because the joined reading drops the recipe's --steps when
    // the command line gives its own, and --steps +N needs both numbers.
    recipe_steps = alone.request.steps;
    // A palette file is taken from the picture's own colours, which a tone has moved: they are
    // no longer the file's, and the picture cannot give them back.
    if (alone.request.tone != ToneMap::Tone::CLASSIC &&
        !built_in_palette(alone.request.palette_name.c_str()) &&
        !given_on_command_line(PALETTE, given)) {
        reading.problem = of_file + " names the palette file " +
                          quoted(alone.request.palette_name) + " and a tone, which changed the " +
                          "colours the picture carries: give --palette FILE";
        return false;
    }

    // A trial on a copy, only to learn the kind and format that the command line asks for. The
    // choice that counts is made again in parse_arguments, after the options have been joined.
    ArgumentReading output = reading;
    choose_output(output, given.raw);
    if (!output.problem.empty()) {
        reading.problem = output.problem;
        return false;
    }
    // The size that will be painted is the command line's if it gave one, and otherwise the
    // recipe's or the default, which the first pass holds.
    const bool classic_size = is_classic_size(given.size ? reading.request : alone.request);
    // The joined reading starts from the defaults and takes the recipe's options first, so that
    // the command line, scanned afterwards, has the last word.
    ArgumentReading merged;
    OptionsGiven merged_given;
    for (const auto& [name, value] : options) {
        const int id = option_named(name);
        if (!given_on_command_line(id, given) &&
            recipe_option_applies(id, output.request, classic_size))
            read_recipe_option(merged, id, value, colours, merged_given);
    }
    // The second scan gets a record of its own, which is then dropped: given already describes the
    // command line, and its ids would otherwise be listed twice.
    OptionsGiven command;
    scan_command_line(argc, argv, merged, command);
    // Options that came from the recipe now count as given, so the later checks treat them like
    // typed ones: a recipe's --frames kept for a GIF, for instance, is refused beside --cycle.
    given.animation.frames |= merged_given.animation.frames;
    given.animation.spacing |= merged_given.animation.spacing;
    given.animation.fps |= merged_given.animation.fps;
    given.animation.hold |= merged_given.animation.hold;
    given.scale |= merged_given.scale;
    // The whole reading from the first scan is replaced, its problem included; after this the
    // request holds the recipe with the command line on top.
    reading = merged;
    return reading.problem.empty();
}

}  // namespace

namespace RenderOptions {

// The ranges and defaults are written out here and not built from the constants, so a change to a
// limit such as MAX_CYCLE_FRAMES has to be made in this text too. The text holds bare percent
// signs and must be printed with fputs, not as a format. It also describes options missing from
// LONG_OPTIONS, such as --sheet and -j, which are taken out of the arguments earlier.
const char* help_text() {
    return "Usage: morvik-render --steps N -o FILE [OPTION]...\n"
           "Paints the picture that morvik shows after exactly N steps with the same settings,\n"
           "without a keyboard or a window, and writes it to FILE: a still picture, an animated\n"
           "GIF or a video of the walk, or one numbered still file for each frame.\n"
           "\n"
           "      --type N         picture type 0 to 4 (default 0): 0 points, 1 scaled points,\n"
           "                       2 lines, 3 empty boxes, 4 filled boxes\n"
           "      --x N            horizontal multiplier, -32768 to 32767 (default 1)\n"
           "      --y N            vertical multiplier, -32768 to 32767 (default 1)\n"
           "      --map MAP        colour map: gamma or linear (default gamma)\n"
           "      --palette P      the colours, in place of --map: gamma, linear, cubehelix,\n"
           "                       fire (black, red, yellow, white), ice (black, blue, cyan,\n"
           "                       white), or a GIMP palette file (.gpl), stretched to 256\n"
           "                       entries: each colour an equal run of indices, index 0 the\n"
           "                       first; PNG and GIF files carry it as their palette\n"
           "      --size WxH       the surface painted, each side 16 to 8192 (default 320x200):\n"
           "                       the same walk rules, starting at the centre (W/2, H/2)\n"
           "                       and wrapping at its edges; every format is W x H\n"
           "      --start S        where the generator starts: the classic one's state before\n"
           "                       the first step, 0 to 16777215 (default 327680, morvik's\n"
           "                       own), the long one's seed, 0 to 18446744073709551615\n"
           "                       (default 0): another start is another walk\n"
           "      --generator G    classic (default, morvik's own: its steps repeat after\n"
           "                       8388608 steps) or long (PCG32, which never repeats within\n"
           "                       a painting): choose long for large prints of many steps\n"
           "      --tone T         how the indices are shown through the palette in the file:\n"
           "                       classic (default, as they are), stretch (the lowest and\n"
           "                       highest painted index present to the palette's ends) or\n"
           "                       equalize (each painted index by its share of the painted\n"
           "                       pixels); index 0, the ground, keeps its colour and the\n"
           "                       indices themselves (--raw) never change\n"
           "      --steps N        steps to paint, 0 to 9223372036854775807 (required);\n"
           "                       0 paints nothing and writes the blank picture. N may carry\n"
           "                       a suffix k, M, G or T (powers of 1000), be written as\n"
           "                       1e6, or in groups of three as --stats shows it\n"
           "                       (1,234,567); 2.5M is 2500000\n"
           "  -o, --output FILE    the file to write (required); its extension, in any case,\n"
           "                       chooses the format:\n"
           "                         .tga  24-bit TARGA, the file morvik saves\n"
           "                         .png  8-bit indexed PNG, the colour map as its palette\n"
           "                         .raw  the colour indices (64000 at 320x200), row by row\n"
           "                               from the top\n"
           "                         .gif  an animation of the walk up to N steps\n"
           "                         .mp4  a video of it: H.264 in yuv420p (an odd side\n"
           "                               gets its last column or row once more)\n"
           "                         .webm a video of it in VP9\n"
           "                         .mkv  a lossless video of it in FFV1: each frame the\n"
           "                               still picture in the palette's colours\n"
           "                       A name holding a frame number, %d or %04d, writes one\n"
           "                       still file for each frame instead, numbered from 1\n"
           "                       (frames/walk-%04d.png); %% stands for a percent sign.\n"
           "      --raw            write the raw indices whatever the extension\n"
           "      --scale K        each pixel of a .png, .gif or video picture as a block of\n"
           "                       K x K pixels, 1 to 16 (default 1): 4 makes 1280 x 800\n"
           "\n"
           "Animations (a .gif, .mp4, .webm or .mkv name, or numbered frames):\n"
           "      --frames F       frames, 1 to 10000 (default 100; suffixes as for --steps);\n"
           "                       frame k is the picture after exactly N x k / F steps\n"
           "      --spacing S      linear (default): the same number of steps between frames;\n"
           "                       log: frame k after N^(k/F) steps, so that the early walk\n"
           "                       gets as many frames as the late one; both rounded\n"
           "      --fps R          frames per second, 1 to 100 (default 25), exactly so in a\n"
           "                       video; a GIF's delay between frames is rounded to\n"
           "                       hundredths of a second, as GIF stores it (30 plays at\n"
           "                       33.3), and many viewers slow delays under 0.02 s, so\n"
           "                       rates above 50 play slower there\n"
           "      --hold S         seconds the GIF stays on its last frame before it starts\n"
           "                       over, 0 to 600 (default 2); a video plays once\n"
           "      --cycle N        a .gif of the finished picture in N frames, 2 to 256, its\n"
           "                       palette turned by 256/N entries a frame (index 0 keeps its\n"
           "                       colour), looping forever at --fps\n"
           "\n"
           "Many pictures (each the one that morvik-render paints alone):\n"
           "      --sheet CxR      one PNG of up to C x R pictures of the same options, one\n"
           "                       setting varied, each labelled with its value\n"
           "      --vary NAME=VALUES  the setting: start, x, y, xy (both multipliers), type or\n"
           "                       palette; VALUES a list (fire,ice) and ranges (1..16); by\n"
           "                       default start, C x R states spread over the whole range\n"
           "      --cell-scale K   each cell 1/K of its size across and down, each K x K block\n"
           "                       its largest index, 1 to 64 (default 1)\n"
           "      --cell K         with --from SHEET.png: paint cell K of the sheet alone\n"
           "      --batch FILE     run the options of each line of FILE (- for standard\n"
           "                       input), -o in each; # starts a comment; one result a line\n"
           "  -j, --jobs N         the processes that paint a sheet or run a batch (default\n"
           "                       one for each processor); the files are the same\n"
           "      --show FILE      draw a PNG, TARGA or GIF file in the terminal and return\n"
           "\n"
           "      --stats          at the end, print steps, seconds and steps per second of\n"
           "                       the painting on standard output; for an animation also\n"
           "                       the frames written and the bytes of the files; and the\n"
           "                       digest: SHA-256 of the picture's indices (of a .raw file)\n"
           "      --quiet          no progress bar (shown on standard error when it is a\n"
           "                       terminal and the run is long)\n"
           "      --from PICTURE   paint the recipe that a PNG or GIF file of morvik-render\n"
           "                       carries, the options given beside it replacing the\n"
           "                       recipe's: --steps +N continues the walk N steps further,\n"
           "                       --palette P recolours, --size WxH paints it large\n"
           "      --info PICTURE   print the file's recipe, size, steps and digest, and\n"
           "                       whether its pixels still match the digest\n"
           "  -h, --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "\n"
           "FILE follows the rules of morvik's saves: a name holding a control character or\n"
           "one of \" | + , ; < = > [ ] * ? is refused, and an existing file is replaced only\n"
           "once the new one is complete. A failed or interrupted run leaves no GIF or video\n"
           "and harms no existing file; numbered frames already written stay. Every PNG, GIF\n"
           "and video carries its recipe (the options that paint it again), a PNG and a GIF\n"
           "its digest too.\n"
           "Exit status: 0 when the file is written; 1 on any error (one line on standard\n"
           "error), including \"Overflow at step N\" when a multiplier throws the point out\n"
           "of range; 2 when no argument is given.\n"
           "\n"
           "Examples:\n"
           "  morvik-render --type 0 --steps 3M -o points.png --stats\n"
           "  morvik-render --type 2 --x 5 --y 5 --steps 1M --scale 2 -o lines.png\n"
           "  morvik-render --type 0 --steps 2M -o walk.gif\n"
           "  morvik-render --type 0 --steps 2M --scale 3 -o walk.mp4\n"
           "Every picture ends white: half of its pixels are at 255 after about 16.6M steps\n"
           "of types 0 and 1, 5.4M of lines and 1.9M of filled boxes with --x 5 --y 5, and\n"
           "56k of filled boxes with --x 40 --y 40. Choose N below that.\n";
}

// Tells whether the next argument belongs to this one as its value. The whole text is compared, so
// "--size" does and "--size=320x200" does not, as it carries its value itself; nor do "-ofile" or
// a shortened name.
bool takes_separate_value(std::string_view argument) {
    if (argument == "-o") return true;
    // The length test also turns away a bare "--", which would leave an empty name.
    if (argument.size() < 3 || argument.substr(0, 2) != "--") return false;
    argument.remove_prefix(2);
    for (const option* known = LONG_OPTIONS; known->name != nullptr; ++known)
        if (known->has_arg == required_argument && argument == known->name) return true;
    return false;
}

// This does not return, and callers count on that: format_of goes on as if the format had been
// found. Errors end with status 1, while a run without arguments ends with 2 in read_arguments.
void usage_error(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", program_name(), problem.c_str());
    std::exit(1);
}

OutputFormat format_of(std::string_view output, bool raw_requested) {
    // The first value is only a placeholder: either format_named replaces it or the program ends.
    // Names of animations and videos end it too, since format_named knows only the still formats.
    OutputFormat format = OutputFormat::TARGA;
    if (!format_named(output, raw_requested, format)) usage_error(unknown_format_problem(output));
    return format;
}

// Nothing is printed and the program does not exit on this path, so a caller can read many command
// lines in one process and handle each problem itself. The caller must look at the flags and the
// problem before it uses the request.
ArgumentReading parse_arguments(int argc, char** argv, RecipeSource source) {
    ArgumentReading reading;
    if (argc <= 1) {
        reading.no_arguments = true;
        return reading;
    }
    OptionsGiven given;
    scan_command_line(argc, argv, reading, given);
    if (!reading.problem.empty() || reading.help || reading.version) return reading;
    if (given.info) {
        // The count includes repeats, so a second --info is refused as well. The reading returns
        // before the checks for --steps and -o, which --info does not need.
        if (given.ids.size() > 1) reading.problem = "--info FILE takes no other option";
        return reading;
    }
    uint64_t recipe_steps = 0;
    // On failure the problem is already in the reading, put there by apply_recipe itself or
    // carried over from the second scan.
    if (given.from && !apply_recipe(argc, argv, source, reading, given, recipe_steps))
        return reading;
    // With --from a missing --steps is no problem, because the recipe's own count is then in the
    // request.
    if (!given.from && !given.steps)
        reading.problem = "missing --steps N: the number of steps to paint";
    else if (!given.output)
        reading.problem = "missing -o FILE: the file to write";
    if (!reading.problem.empty()) return reading;
    // Without --steps the text is empty, and index 0 of an empty std::string is the null
    // character, so the recipe's count stays as it is.
    if (given.from && given.steps_text[0] == '+') {
        // --steps +N with --from continues the recipe's walk N steps further.
        uint64_t sum = 0;
        // The sum can wrap around in 64 bits, which a plain comparison with the limit would miss,
        // so the wrap is tested first. A recipe of 1M steps with --steps +500k gives 1500000.
        if (__builtin_add_overflow(recipe_steps, reading.request.steps, &sum) || sum > MAX_STEPS) {
            reading.problem = "bad value " + quoted(given.steps_text) + " for --steps: the " +
                              "recipe's " + std::to_string(recipe_steps) + " and these make more " +
                              "than " + std::to_string(MAX_STEPS);
            return reading;
        }
        reading.request.steps = sum;
    }
    // The order from here on matters: the output's kind is chosen first, the cycle may change it,
    // and the checks of animation options and scale then rely on the final kind and format. Each
    // step runs only if no earlier one left a problem.
    check_start(reading);
    if (reading.problem.empty()) choose_output(reading, given.raw);
    if (reading.problem.empty()) check_cycle(reading, given.animation);
    // A video's frames share one palette, which a tone would change from frame to frame.
    if (reading.problem.empty() && reading.request.kind == OutputKind::VIDEO &&
        reading.request.tone != ToneMap::Tone::CLASSIC)
        reading.problem =
            "--tone applies to still pictures, GIFs and numbered frames; a video "
            "keeps the palette's colours";
    // A cycle is left out because check_cycle has already refused the options that do not fit it,
    // and because its kind does not count as timed there, so its --fps would be refused.
    if (reading.problem.empty() && reading.request.kind != OutputKind::CYCLE)
        check_animation_options(reading, given.animation);
    if (reading.problem.empty()) check_scale(reading, given.scale);
    return reading;
}

// The form for a program that handles a single command line: anything but a usable request ends
// the process here. For --info the request comes back with info_file set and no output chosen, so
// the caller has to look at that field first.
RenderRequest read_arguments(int argc, char** argv, RecipeSource source) {
    const ArgumentReading reading = parse_arguments(argc, argv, source);
    if (reading.no_arguments) {
        // Nothing to do: the usage line and where to look, as a usage error.
        std::fputs(USAGE_LINE, stderr);
        std::fputs("Try 'morvik-render --help' for more information.\n", stderr);
        std::exit(2);
    }
    // Help and version were asked for, so they go to standard output with status 0, unlike the
    // usage line above, which goes to standard error.
    if (reading.help) {
        std::fputs(help_text(), stdout);
        std::exit(0);
    }
    if (reading.version) {
        std::printf("morvik-render %s\n", MORVIK_VERSION);
        std::exit(0);
    }
    if (!reading.problem.empty()) usage_error(reading.problem);
    return reading.request;
}

}  // namespace RenderOptions
