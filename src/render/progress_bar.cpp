#include "render/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace ProgressBar {

namespace {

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

}  // namespace

void begin(uint64_t total_steps) {
    progress = Progress{total_steps, clock_ns(), 0, false};
}

void report(uint64_t polls_made) {
    const int64_t now = clock_ns();
    if (now - progress.start_ns < FIRST_DRAW_NS) return;
    if (progress.drawn && now - progress.last_draw_ns < REDRAW_NS) return;
    draw_progress(polls_made, now);
}

void erase() {
    if (!progress.drawn) return;
    std::fputs("\033[A\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace ProgressBar
