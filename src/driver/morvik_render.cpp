// morvik-render: paints the exact picture of N steps without a keyboard or a window and writes it
// as TARGA, indexed PNG or the raw indices. The painting is morvik's own code, fed by a scripted
// key that arrives at poll N, so the picture is the one morvik shows after N steps.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "colourmap/gamma_map.h"
#include "colourmap/linear_gray_map.h"
#include "console/poll_key.h"
#include "driver/failure_report.h"
#include "driver/render_options.h"
#include "painter/random_walker.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "screen/indexed_screen.h"
#include "targa/targa_writer.h"

namespace {

using RenderOptions::OutputFormat;
using RenderOptions::RenderRequest;

// The progress bar of one run. Short runs never show it: it appears only after FIRST_DRAW_NS.
struct Progress {
    uint64_t total_steps;
    int64_t start_ns;
    int64_t last_draw_ns;
    bool drawn;
};
Progress progress;

constexpr int64_t FIRST_DRAW_NS = 500'000'000;
constexpr int64_t REDRAW_NS = 200'000'000;
constexpr int BAR_CELLS = 24;

int64_t clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double seconds_between(int64_t from_ns, int64_t to_ns) {
    return static_cast<double>(to_ns - from_ns) / 1e9;
}

// "850", "12.3k", "85.1M", "9.2E": a count or a rate at a glance.
std::string short_number(double value) {
    static const char SCALES[] = "kMGTPE";
    char text[32];
    if (value < 1000) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    int scale = 0;
    value /= 1000;
    while (value >= 1000 && SCALES[scale + 1] != '\0') {
        value /= 1000;
        ++scale;
    }
    std::snprintf(text, sizeof text, "%.1f%c", value, SCALES[scale]);
    return text;
}

std::string duration_text(double seconds) {
    // Capped far beyond any real wait, so that the conversion stays in range.
    const auto whole = static_cast<uint64_t>(std::min(seconds, 1e15) + 0.5);
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%" PRIu64 "h%02" PRIu64 "m", whole / 3600,
                      whole / 60 % 60);
    else if (whole >= 60)
        std::snprintf(text, sizeof text, "%" PRIu64 "m%02" PRIu64 "s", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 "s", whole);
    return text;
}

int stderr_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void draw_progress(uint64_t steps_done, int64_t now_ns) {
    const double elapsed = seconds_between(progress.start_ns, now_ns);
    const double rate = elapsed > 0 ? static_cast<double>(steps_done) / elapsed : 0.0;
    const double fraction =
        static_cast<double>(steps_done) / static_cast<double>(progress.total_steps);
    char bar[BAR_CELLS + 1];
    const int filled = static_cast<int>(fraction * BAR_CELLS);
    for (int k = 0; k < BAR_CELLS; ++k) bar[k] = k < filled ? '#' : '-';
    bar[BAR_CELLS] = '\0';
    const std::string left =
        rate > 0 ? duration_text(static_cast<double>(progress.total_steps - steps_done) / rate)
                 : std::string("?");
    char line[256];
    std::snprintf(line, sizeof line, "[%s] %3d%%  %s of %s steps  %s steps/s  %s left", bar,
                  static_cast<int>(fraction * 100),
                  short_number(static_cast<double>(steps_done)).c_str(),
                  short_number(static_cast<double>(progress.total_steps)).c_str(),
                  short_number(rate).c_str(), left.c_str());
    // A line wider than the terminal would wrap and break the redraw in place.
    std::string shown = line;
    const auto room = static_cast<size_t>(stderr_columns() - 1);
    if (shown.size() > room) shown.resize(room);
    // The cursor rests at the start of the line below the bar, so that anything written while
    // it shows (a failure, the shell prompt after an interrupt) starts on a line of its own.
    std::fprintf(stderr, "%s\r%s\033[K\n", progress.drawn ? "\033[A" : "", shown.c_str());
    std::fflush(stderr);
    progress.drawn = true;
    progress.last_draw_ns = now_ns;
}

void report_progress(uint64_t polls_made) {
    const int64_t now = clock_ns();
    if (now - progress.start_ns < FIRST_DRAW_NS) return;
    if (progress.drawn && now - progress.last_draw_ns < REDRAW_NS) return;
    draw_progress(polls_made, now);
}

void erase_progress() {
    if (!progress.drawn) return;
    std::fputs("\033[A\r\033[K", stderr);
    std::fflush(stderr);
}

// Polls between progress reports: enough that the report costs nothing, few enough that the
// slow line and box types still update the bar a few times a second.
uint64_t progress_interval(int16_t picture_type) {
    return picture_type <= PSET_SCALED ? uint64_t{1} << 22 : uint64_t{1} << 18;
}

// The surface, the palette and the scripted key exactly as morvik sets them up before painting;
// the key arrives at poll number `steps`, and every step polls once.
void paint_steps(const RenderRequest& request, bool show_progress) {
    IndexedScreen::set_graphics_mode();
    if (request.settings.gamma_map)
        GammaMap::install_palette();
    else
        LinearGrayMap::install_palette();
    PollKey::select_source(PollKey::KeySource::SCRIPTED);
    // paint always makes at least one step before it polls, so zero steps means not calling it.
    if (request.steps == 0) return;
    PollKey::script_key_after(request.steps);
    progress = Progress{request.steps, clock_ns(), 0, false};
    if (show_progress)
        PollKey::script_progress(progress_interval(request.settings.picture_type), report_progress);
    RandomWalker::paint(request.settings);
    erase_progress();
}

const uint8_t* surface_row(int16_t y) {
    return &IndexedScreen::surface.pixels[y * IndexedScreen::SURFACE_WIDTH];
}

// The bytes morvik's save writes: the header, then one encoded row a write from the bottom up.
void write_targa(const std::string& name, bool gamma_map) {
    uint8_t header[TargaWriter::HEADER_BYTES];
    TargaWriter::header_bytes(header);
    Files::begin_file(name);
    Files::write_bytes(header, sizeof header);
    uint8_t row[TargaWriter::ROW_BYTES];
    for (int16_t y = IndexedScreen::SURFACE_HEIGHT - 1; y >= 0; --y) {
        TargaWriter::encode_row(surface_row(y), gamma_map, row);
        Files::write_bytes(row, sizeof row);
    }
    Files::finish_file();
}

// The palette of the file is the map's 8-bit lookup, the colours a saved TARGA file holds.
void write_png(const std::string& name, bool gamma_map) {
    uint8_t palette[256][3];
    for (int16_t k = 0; k < 256; ++k) {
        int16_t red = 0, green = 0, blue = 0;
        if (gamma_map)
            GammaMap::lookup_8bit(k, red, green, blue);
        else
            LinearGrayMap::lookup_8bit(k, red, green, blue);
        palette[k][0] = static_cast<uint8_t>(red);
        palette[k][1] = static_cast<uint8_t>(green);
        palette[k][2] = static_cast<uint8_t>(blue);
    }
    const std::vector<uint8_t> bytes =
        PngFile::encode_indexed(IndexedScreen::surface.pixels, IndexedScreen::SURFACE_WIDTH,
                                IndexedScreen::SURFACE_HEIGHT, palette);
    Files::begin_file(name);
    Files::write_bytes(bytes.data(), bytes.size());
    Files::finish_file();
}

void write_raw(const std::string& name) {
    Files::begin_file(name);
    Files::write_bytes(IndexedScreen::surface.pixels, sizeof IndexedScreen::surface.pixels);
    Files::finish_file();
}

void write_output(const RenderRequest& request) {
    switch (request.format) {
        case OutputFormat::TARGA:
            write_targa(request.output, request.settings.gamma_map);
            break;
        case OutputFormat::PNG:
            write_png(request.output, request.settings.gamma_map);
            break;
        case OutputFormat::RAW:
            write_raw(request.output);
            break;
    }
}

void print_stats(uint64_t steps, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(steps) / seconds : 0.0;
    std::printf("%" PRIu64 " steps in %.3f s: %.0f steps per second\n", steps, seconds, rate);
}

}  // namespace

int main(int argc, char** argv) {
    select_batch_failures("morvik-render");
    const RenderRequest request = RenderOptions::read_arguments(argc, argv);
    const bool show_progress = !request.quiet && isatty(STDERR_FILENO) == 1;

    const int64_t start_ns = clock_ns();
    paint_steps(request, show_progress);
    const double seconds = seconds_between(start_ns, clock_ns());

    write_output(request);
    if (request.stats) print_stats(request.steps, seconds);
    return 0;
}
