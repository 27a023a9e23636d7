#include "render/render_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/printable_text.h"
#include "base/thousands.h"
#include "colourmap/colour_map_choice.h"
#include "colourmap/tone_map.h"
#include "machine/clock.h"
#include "machine/files.h"
#include "machine/host.h"
#include "painter/unit_random.h"
#include "painter/walk_generator.h"
#include "render/batch_failure.h"
#include "render/batch_painting.h"
#include "render/batch_run.h"
#include "render/contact_sheet.h"
#include "render/frame_schedule.h"
#include "render/gif_animation.h"
#include "render/name_pattern.h"
#include "render/picture_digest.h"
#include "render/picture_recipe.h"
#include "render/picture_show.h"
#include "render/progress_bar.h"
#include "render/recipe.h"
#include "render/render_modes.h"
#include "render/render_options.h"
#include "render/sheet_cell.h"
#include "render/still_writers.h"
#include "render/video_file.h"

namespace RenderRun {

namespace {

using RenderOptions::OutputKind;
using RenderOptions::RenderRequest;

// The time-lapse of one run: which frame comes next and what has been written.
struct TimeLapse {
    const RenderRequest* request;
    FrameSchedule::Schedule schedule;
    uint32_t next_frame;  // 1 to F; F + 1 once all are written
    uint64_t bytes;
    uint16_t delay;       // hundredths of a second between frames
    uint16_t last_delay;  // the last frame's, with the hold
    bool show_progress;
};
TimeLapse time_lapse;

// The 8-bit colours of the run's palette: what every file of the run shows, through the tone.
uint8_t file_colours[256][3];

// The colours of the surface as it stands through the run's tone.
struct Colours {
    uint8_t of_index[256][3];
};

Colours toned_colours(const RenderRequest& request) {
    const Machine::SurfaceView surface = Machine::painted_surface();
    Colours toned;
    ToneMap::toned_colours(request.tone, surface.pixels,
                           static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height),
                           file_colours, toned.of_index);
    return toned;
}

// Keyboard checks between progress reports: enough that the report costs nothing, few enough
// that the slow line and box types still update the bar a few times a second.
uint64_t progress_interval(int16_t picture_type) {
    return picture_type <= PSET_SCALED ? uint64_t{1} << 22 : uint64_t{1} << 18;
}

// The progress bar, when it is shown, hears from the walk.
BatchPainting::Listeners progress_listener(const RenderRequest& request, bool show_progress) {
    BatchPainting::Listeners listeners;
    if (show_progress) {
        listeners.interval = progress_interval(request.settings.picture_type);
        listeners.report = ProgressBar::report;
    }
    return listeners;
}

// Paints the N steps of the request; the key arrives at check number N, and every step checks
// once.
void paint_still(const RenderRequest& request, bool show_progress) {
    BatchPainting::paint_steps(request, progress_listener(request, show_progress));
    ProgressBar::erase();
}

// round(100 / fps), halves up: GIF counts time in hundredths of a second.
uint16_t hundredths_per_frame(uint32_t fps) {
    return static_cast<uint16_t>((200 + fps) / (2 * fps));
}

std::string frame_context(uint32_t frame, uint32_t frames) {
    return "frame " + std::to_string(frame) + " of " + std::to_string(frames);
}

void write_frame(uint32_t frame) {
    const RenderRequest& request = *time_lapse.request;
    const uint32_t frames = time_lapse.schedule.frames;
    const uint16_t delay = frame == frames ? time_lapse.last_delay : time_lapse.delay;
    if (request.kind == OutputKind::GIF && request.tone == ToneMap::Tone::CLASSIC) {
        GifAnimation::add_frame(delay);
    } else if (request.kind == OutputKind::GIF) {
        // The tone follows the picture as it grows: each frame whole, in its own colours.
        GifAnimation::add_frame_in_colours(delay, toned_colours(request).of_index);
    } else if (request.kind == OutputKind::VIDEO) {
        VideoFile::add_frame();
    } else {
        BatchFailure::set_context(frame_context(frame, frames));
        // Each frame's file is a still picture of its own steps, and its recipe says so.
        const uint64_t steps = FrameSchedule::steps_of_frame(time_lapse.schedule, frame);
        time_lapse.bytes += StillWriters::write_still(
            NamePattern::file_name(request.pattern, frame), request.format,
            toned_colours(request).of_index, request.scale, Recipe::text(request, steps, false));
        // A failure from here to the next frame's file comes while painting towards it.
        if (frame < frames)
            BatchFailure::set_context(frame_context(frame + 1, frames) +
                                      "; the frames before it are written");
    }
    ProgressBar::frames_written(frame);
}

// Called when the walk has made exactly `steps` steps: writes every frame that shows them, and
// returns the steps of the next frame (0 when every frame is written).
uint64_t frames_reached(uint64_t steps) {
    const FrameSchedule::Schedule& schedule = time_lapse.schedule;
    while (time_lapse.next_frame <= schedule.frames &&
           FrameSchedule::steps_of_frame(schedule, time_lapse.next_frame) <= steps)
        write_frame(time_lapse.next_frame++);
    if (time_lapse.show_progress) ProgressBar::report(steps);
    if (time_lapse.next_frame > schedule.frames) return 0;
    return FrameSchedule::steps_of_frame(schedule, time_lapse.next_frame);
}

// Every output is tried before the walk begins, so that a run that cannot write it fails at
// once rather than after painting for hours. A GIF's or a video's file is opened for good here,
// since its frames go into it as the walk reaches them.
void open_or_try_output(const RenderRequest& request) {
    switch (request.kind) {
        case OutputKind::STILL:
            Files::try_file(request.output);
            break;
        case OutputKind::NUMBERED:
            BatchFailure::set_context(frame_context(1, request.frames));
            Files::try_file(NamePattern::file_name(request.pattern, 1));
            break;
        case OutputKind::GIF:
        case OutputKind::CYCLE:
            GifAnimation::begin(
                request.output, file_colours, request.width, request.height, request.scale,
                std::string(Recipe::GIF_PREFIX) + " " +
                    Recipe::text(request, request.steps, request.kind == OutputKind::GIF));
            break;
        case OutputKind::VIDEO:
            VideoFile::begin(
                request.output, request.video, file_colours, request.width, request.height,
                request.scale, request.fps,
                std::string(Recipe::GIF_PREFIX) + " " + Recipe::text(request, request.steps, true));
            break;
    }
}

// The walk with a frame written at each step count of the schedule, inside the keyboard check
// of that step: the painting is the still picture's, only paused while a frame is written.
void paint_time_lapse(const RenderRequest& request, bool show_progress) {
    time_lapse = TimeLapse{&request,
                           {request.steps, request.frames, request.spacing},
                           1,
                           0,
                           hundredths_per_frame(request.fps),
                           0,
                           show_progress};
    time_lapse.last_delay = static_cast<uint16_t>(time_lapse.delay + request.hold_hundredths);
    BatchPainting::prepare_surface(request);
    ProgressBar::begin(request.steps, request.frames);
    BatchPainting::Listeners listeners = progress_listener(request, show_progress);
    listeners.first_stop = frames_reached(0);
    listeners.reached = frames_reached;
    BatchPainting::paint_steps(request, listeners);
    ProgressBar::erase();
    if (request.kind == OutputKind::GIF)
        time_lapse.bytes =
            GifAnimation::finish(PictureRecipe::digest_comment(PictureDigest::of_surface()));
    if (request.kind == OutputKind::VIDEO) time_lapse.bytes = VideoFile::finish();
    BatchFailure::set_context("");
}

// The finished picture as --cycle frames: frame k (from 0) shows the colours of the palette
// turned by k x 256 / N entries (rounded down; index 0 keeps its colour), through the tone, so
// that frame N would be frame 0 again and the endless loop has no seam. The indices are the
// still picture's in every frame. Returns the file's bytes.
uint64_t write_cycle(const RenderRequest& request) {
    const Machine::SurfaceView surface = Machine::painted_surface();
    uint8_t entries[256];
    ToneMap::entries_of_pixels(
        request.tone, surface.pixels,
        static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height), entries);
    const uint16_t delay = hundredths_per_frame(request.fps);
    const uint32_t frames = request.cycle_frames;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        uint8_t turned[256][3], shown[256][3];
        ToneMap::turned_palette(file_colours, static_cast<int>(frame * 256 / frames), turned);
        ToneMap::colours_through(entries, turned, shown);
        GifAnimation::add_frame_in_colours(delay, shown);
    }
    return GifAnimation::finish(PictureRecipe::digest_comment(PictureDigest::of_surface()));
}

// The counts with their digits grouped, as people read them; --steps takes them back as shown.
void print_stats(uint64_t steps, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(steps) / seconds : 0.0;
    // Capped far beyond any real speed, so that the conversion stays in range.
    const auto per_second = static_cast<uint64_t>(std::min(rate, 1e18) + 0.5);
    std::printf("%s %s in %.3f s: %s steps per second\n", with_thousands(steps).c_str(),
                steps == 1 ? "step" : "steps", seconds, with_thousands(per_second).c_str());
}

// What the picture beyond the classic one costs: the surface's memory (a GIF holds the frame
// shown besides), against the classic surface's. The colours and the generator's start cost
// nothing while painting: the colours are a lookup when the file is written, the start one value
// of the generator (printed as --start takes it), and the tone a lookup too; the long generator
// costs a little on every step. Printed only when one of them was asked for.
void print_picture_stats(const RenderRequest& request) {
    const bool classic_size =
        request.width == Machine::SURFACE_WIDTH && request.height == Machine::SURFACE_HEIGHT;
    if (classic_size && request.palette_name == "gamma" &&
        request.start == UnitRandom::START_STATE &&
        request.settings.generator == WalkGeneratorKind::CLASSIC &&
        request.tone == ToneMap::Tone::CLASSIC)
        return;
    const uint64_t pixels =
        static_cast<uint64_t>(request.width) * static_cast<uint64_t>(request.height);
    const uint64_t bytes = request.kind == OutputKind::GIF ? 2 * pixels : pixels;
    const double times_classic =
        static_cast<double>(pixels) / (Machine::SURFACE_WIDTH * Machine::SURFACE_HEIGHT);
    char against_classic[48];
    if (times_classic >= 1)
        std::snprintf(against_classic, sizeof against_classic, "%.1f times", times_classic);
    else
        std::snprintf(against_classic, sizeof against_classic, "%.1f %% of", 100 * times_classic);
    const std::string tone = request.tone == ToneMap::Tone::CLASSIC
                                 ? std::string()
                                 : std::string(", tone ") + tone_name(request.tone);
    const bool long_generator = request.settings.generator == WalkGeneratorKind::LONG;
    std::printf(
        "surface %dx%d: %s bytes%s, %s 320x200's; palette %s%s, start %llu: no cost while "
        "painting%s\n",
        request.width, request.height, with_thousands(bytes).c_str(),
        request.kind == OutputKind::GIF ? " with the GIF's last frame" : "", against_classic,
        printable_text(request.palette_name).c_str(), tone.c_str(),
        static_cast<unsigned long long>(request.start),
        long_generator ? "; the long generator: a step of points about a sixth slower" : "");
}

// Past its period the classic generator's walk retraces its first steps shifted, which on a
// surface larger than the classic one shows as streaks rather than new texture.
void print_period_warning(const RenderRequest& request) {
    const uint64_t pixels =
        static_cast<uint64_t>(request.width) * static_cast<uint64_t>(request.height);
    if (request.settings.generator != WalkGeneratorKind::CLASSIC ||
        request.steps <= WalkGenerator::CLASSIC_PERIOD_STEPS ||
        pixels <= uint64_t{Machine::SURFACE_WIDTH} * Machine::SURFACE_HEIGHT)
        return;
    std::printf(
        "warning: the classic generator repeats every %s steps; past them the walk retraces "
        "its first steps shifted, which shows as streaks: --generator long keeps growing\n",
        with_thousands(WalkGenerator::CLASSIC_PERIOD_STEPS).c_str());
}

// The still picture's file: its bytes and the time that writing it took beyond the painting.
void print_still_stats(uint64_t bytes, double seconds) {
    std::printf("file written, %s bytes in %.3f s\n", with_thousands(bytes).c_str(), seconds);
}

void print_frame_stats(const RenderRequest& request) {
    const uint32_t frames = time_lapse.next_frame - 1;
    std::printf("%s %s written, %s bytes%s\n", with_thousands(frames).c_str(),
                frames == 1 ? "frame" : "frames", with_thousands(time_lapse.bytes).c_str(),
                request.kind == OutputKind::NUMBERED ? " in all" : "");
}

}  // namespace

int run(int argc, char** argv) {
    Host::start();
    BatchFailure::select("morvik-render");
    RenderModes::Modes modes = RenderModes::take_modes(argc, argv);
    if (!modes.problem.empty()) RenderOptions::usage_error(modes.problem);
    if (modes.mode == RenderModes::Mode::SHEET) return ContactSheet::run(modes);
    if (modes.mode == RenderModes::Mode::BATCH) return BatchRun::run(modes, run);
    if (modes.mode == RenderModes::Mode::SHOW) return PictureShow::run(modes.show_file);
    SheetCell::choose(modes.cell);
    const RenderRequest request = RenderOptions::read_arguments(
        static_cast<int>(modes.rest.size()), modes.rest.data(), SheetCell::read_recipe);
    if (modes.cell != 0 && !SheetCell::consulted())
        RenderOptions::usage_error(
            "--cell paints one cell of a sheet alone: give it with --from SHEET.png");
    if (!request.info_file.empty()) return PictureRecipe::show_info(request.info_file);
    const bool show_progress = !request.quiet && isatty(STDERR_FILENO) == 1;

    ColourMapChoice::colours_8bit(request.palette, file_colours);
    open_or_try_output(request);
    const int64_t start_ns = Machine::now_ns();
    if (request.kind == OutputKind::STILL || request.kind == OutputKind::CYCLE) {
        BatchPainting::prepare_surface(request);
        ProgressBar::begin(request.steps);
        paint_still(request, show_progress);
    } else {
        paint_time_lapse(request, show_progress);
    }
    const double seconds = static_cast<double>(Machine::now_ns() - start_ns) / 1e9;

    uint64_t still_bytes = 0;
    if (request.kind == OutputKind::STILL)
        still_bytes = StillWriters::write_still(request.output, request.format,
                                                toned_colours(request).of_index, request.scale,
                                                Recipe::text(request, request.steps, false));
    else if (request.kind == OutputKind::CYCLE)
        still_bytes = write_cycle(request);
    const double writing_seconds =
        static_cast<double>(Machine::now_ns() - start_ns) / 1e9 - seconds;
    if (request.stats) {
        print_stats(request.steps, seconds);
        std::printf("digest %s\n", PictureDigest::of_surface().c_str());
        print_picture_stats(request);
        print_period_warning(request);
        if (request.kind == OutputKind::STILL || request.kind == OutputKind::CYCLE)
            print_still_stats(still_bytes, writing_seconds);
        else
            print_frame_stats(request);
    }
    return 0;
}

}  // namespace RenderRun
