#pragma once
// The batch renderer's command line: Linux-style options read into one record, every value
// checked before anything is painted. read_arguments ends the program on a bad or missing option
// with one line on standard error and exit status 1 (status 2 when no argument is given at all),
// and on --help and --version with their text printed and status 0; parse_arguments says the
// same without ending anything.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/plot_settings.h"
#include "colourmap/colour_map_choice.h"
#include "colourmap/tone_map.h"
#include "machine/video.h"
#include "painter/unit_random.h"
#include "render/frame_schedule.h"
#include "render/name_pattern.h"

namespace RenderOptions {

enum class OutputFormat : uint8_t { TARGA, PNG, RAW };

// What the run writes: one still picture, an animated GIF, a video, one still file for each
// frame, or an animated GIF of the finished picture with its colours cycling (--cycle).
enum class OutputKind : uint8_t { STILL, GIF, VIDEO, NUMBERED, CYCLE };

// The video a name ending in .mp4, .webm or .mkv asks for: H.264, VP9, or FFV1 (lossless).
enum class VideoFormat : uint8_t { MP4, WEBM, MKV };

constexpr uint64_t MAX_STEPS = 9223372036854775807u;  // 2^63 - 1
constexpr uint32_t MAX_FRAMES = 10000;
constexpr uint32_t MAX_FPS = 100;
constexpr uint32_t MAX_HOLD_SECONDS = 600;
constexpr int MAX_SCALE = 16;

struct RenderRequest {
    PlotSettings settings;  // type and multipliers; the colours are `palette`'s
    uint64_t steps = 0;
    ColourMapChoice::ColourMap palette;  // --map or --palette, the gamma map by default
    std::string palette_name = "gamma";  // as given, a map's name or a palette file's
    // The generator's start (settings.generator chooses it): the classic one's state before the
    // first step, or the long one's seed.
    uint64_t start = UnitRandom::START_STATE;
    bool start_given = false;  // else the generator's own start
    ToneMap::Tone tone = ToneMap::Tone::CLASSIC;
    int16_t width = Machine::SURFACE_WIDTH;  // --size: the surface painted
    int16_t height = Machine::SURFACE_HEIGHT;
    std::string output;            // the file of a still or a GIF (percent signs unescaped)
    NamePattern::Pattern pattern;  // the name as given, read as a pattern of numbered files
    OutputKind kind = OutputKind::STILL;
    OutputFormat format = OutputFormat::TARGA;  // of a still and of numbered frames
    VideoFormat video = VideoFormat::MP4;       // of a video
    uint32_t frames = 100;
    FrameSchedule::Spacing spacing = FrameSchedule::Spacing::LINEAR;
    uint32_t fps = 25;
    uint32_t hold_hundredths = 200;  // the last frame's extra time, in GIF's hundredths
    int scale = 1;                   // PNG, GIF and video pixels a picture pixel, across and down
    uint32_t cycle_frames = 0;       // --cycle N: the frames of one turn of the palette
    bool stats = false;
    bool quiet = false;
    std::string info_file;  // --info FILE: tell what the file holds and paint nothing
};

// What the arguments ask for: the request, the help, the version, nothing at all, or the first
// problem found in them.
struct ArgumentReading {
    RenderRequest request;  // complete and checked only when nothing else came
    bool help = false;
    bool version = false;
    bool no_arguments = false;
    std::string problem;  // one line without the program's name, e.g. "missing -o FILE: ..."
};

// Where --from FILE gets the file's recipe and the colours of its palette: false with the whole
// problem line ("cannot read ...", "... holds no recipe") when the file gives none.
using RecipeSource = bool (*)(const std::string& file, std::string& recipe, uint8_t colours[256][3],
                              std::string& problem);

// With --from FILE, the recipe that `source` reads from the file gives every option that the
// command line does not; --steps +N then counts on from the recipe's steps. Options of the
// recipe that do not shape what the command line writes are left out (a GIF's frames for a
// still picture, its scale for a TARGA file or another size). Without a source, --from is a
// problem.
ArgumentReading parse_arguments(int argc, char** argv, RecipeSource source = nullptr);

RenderRequest read_arguments(int argc, char** argv, RecipeSource source = nullptr);

// The format that the name's extension selects, compared without regard to case; --raw selects
// the raw dump whatever the name. Any other extension ends the program.
OutputFormat format_of(std::string_view output, bool raw_requested);

const char* help_text();

// Whether the argument is one of the options above that takes the next argument as its value
// ("-o", "--steps"; not "--steps=5", which holds it): so that an option of another part of the
// program is never looked for in a value.
bool takes_separate_value(std::string_view argument);

// Writes "<program name>: <problem>" on standard error and exits with status 1. Arguments quoted
// in the problem must be passed through printable_text.
[[noreturn]] void usage_error(const std::string& problem);

}  // namespace RenderOptions
