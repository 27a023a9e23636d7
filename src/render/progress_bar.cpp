#include "render/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "machine/clock.h"

namespace ProgressBar {

namespace {

// The progress bar of one run. Short runs never show it: it appears only after FIRST_DRAW_NS.
struct Progress {
    uint64_t total_steps;
    uint32_t total_frames;
    uint32_t frames_done;
    int64_t start_ns;
    int64_t last_draw_ns;
    bool drawn;
    size_t shown_length;  // characters of the line last drawn
};
Progress progress;

constexpr int64_t FIRST_DRAW_NS = 500'000'000;
constexpr int64_t REDRAW_NS = 200'000'000;
constexpr int BAR_CELLS = 24;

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

// The cursor rests at the start of the line below the bar, so that anything written while it
// shows (a failure, the shell prompt after an interrupt) starts on a line of its own. A terminal
// made narrower than the bar since it was drawn has wrapped it onto more rows (terminals rewrap
// on resize): all of them are cleared.
std::string back_to_bar(int columns) {
    if (!progress.drawn) return "\r";
    const size_t rows =
        std::max<size_t>(1, (progress.shown_length + static_cast<size_t>(columns) - 1) /
                                static_cast<size_t>(columns));
    return "\033[" + std::to_string(rows) + "A\r\033[J";
}

void draw_progress(uint64_t steps_done, int64_t now_ns) {
    const Snapshot snapshot{steps_done, progress.total_steps, progress.frames_done,
                            progress.total_frames, seconds_between(progress.start_ns, now_ns)};
    const int columns = stderr_columns();
    const std::string line = fit_fields(fields_of(snapshot), columns);
    std::fprintf(stderr, "%s%s\n", back_to_bar(columns).c_str(), line.c_str());
    std::fflush(stderr);
    progress.drawn = true;
    progress.shown_length = line.size();
    progress.last_draw_ns = now_ns;
}

}  // namespace

std::vector<Field> fields_of(const Snapshot& snapshot) {
    const double done = static_cast<double>(snapshot.steps_done);
    const double total = static_cast<double>(snapshot.total_steps);
    const double rate = snapshot.elapsed_seconds > 0 ? done / snapshot.elapsed_seconds : 0.0;
    const double fraction = total > 0 ? done / total : 1.0;
    std::string bar(BAR_CELLS + 2, '-');
    bar.front() = '[';
    bar.back() = ']';
    const int filled = static_cast<int>(fraction * BAR_CELLS);
    for (int k = 0; k < filled; ++k) bar[1 + static_cast<size_t>(k)] = '#';

    char percent[16];
    std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(fraction * 100));
    std::vector<Field> fields = {
        {bar, 5},
        {percent, 4},
        {"  " + short_number(done) + " of " + short_number(total) + " steps", 2}};
    if (snapshot.total_frames > 0)
        fields.push_back({"  " + std::to_string(snapshot.frames_done) + " of " +
                              std::to_string(snapshot.total_frames) + " frames",
                          1});
    fields.push_back({"  " + short_number(rate) + " steps/s", 0});
    fields.push_back(
        {"  " + (rate > 0 ? duration_text((total - done) / rate) : std::string("?")) + " left", 3});
    return fields;
}

std::string fit_fields(const std::vector<Field>& fields, int columns) {
    std::vector<bool> shown(fields.size(), true);
    size_t length = 0;
    for (const Field& field : fields) length += field.text.size();
    const auto room = static_cast<size_t>(std::max(columns - 1, 0));
    while (length > room) {
        size_t dropped = fields.size();
        for (size_t k = 0; k < fields.size(); ++k)
            if (shown[k] && (dropped == fields.size() || fields[k].keep < fields[dropped].keep))
                dropped = k;
        if (dropped == fields.size()) break;
        shown[dropped] = false;
        length -= fields[dropped].text.size();
    }
    std::string line;
    for (size_t k = 0; k < fields.size(); ++k)
        if (shown[k]) line += fields[k].text;
    return line;
}

void begin(uint64_t total_steps, uint32_t total_frames) {
    progress = Progress{total_steps, total_frames, 0, Machine::now_ns(), 0, false, 0};
}

void frames_written(uint32_t frames_done) {
    progress.frames_done = frames_done;
}

void report(uint64_t polls_made) {
    const int64_t now = Machine::now_ns();
    if (now - progress.start_ns < FIRST_DRAW_NS) return;
    if (progress.drawn && now - progress.last_draw_ns < REDRAW_NS) return;
    draw_progress(polls_made, now);
}

void erase() {
    if (!progress.drawn) return;
    std::fputs(back_to_bar(stderr_columns()).c_str(), stderr);
    std::fflush(stderr);
    progress.drawn = false;
}

}  // namespace ProgressBar
