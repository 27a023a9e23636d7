// The web page's host: keys come from the page (its script pushes them through web_push_key),
// the text screen and the picture go to the page at most once a frame, and the browser gets its
// turn at least once a frame and whenever the run is ahead of the pace the page asked for.
//
// The program runs on the browser's own thread under Asyncify: emscripten_sleep unwinds the
// program's stack, lets the browser run (draw, deliver keys) and rewinds it where it stopped.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host_web/page_turn.h"
#include "machine/clock.h"
#include "machine/failure_note.h"
#include "machine/files.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/pace.h"
#include "machine/studio_environment.h"
#include "machine/text_cells.h"
#include "machine/video.h"

// The page's side, in web/morvik-page.js: each hook is handed to the module when it is made.
// clang-format off
EM_JS(double, page_speed, (), { return Module.morvikPage.speed; });
EM_JS(int, page_abandoned, (), { return Module.morvikPage.abandoned ? 1 : 0; });
EM_JS(void, page_show_text, (const char* cells, int rows, int columns, const uint8_t* text_rows), {
    Module.morvikPage.showText(HEAPU8.subarray(cells, cells + rows * columns), rows, columns,
                               HEAPU8.subarray(text_rows, text_rows + rows));
});
EM_JS(void, page_show_picture, (const uint8_t* rgba, int width, int height, double steps), {
    Module.morvikPage.showPicture(HEAPU8.subarray(rgba, rgba + 4 * width * height), width, height,
                                  steps);
});
EM_JS(void, page_show_mode, (int graphics), { Module.morvikPage.showMode(graphics !== 0); });
EM_JS(void, page_steps_painted, (double steps, double elapsed_ms), {
    Module.morvikPage.stepsPainted(steps, elapsed_ms);
});
EM_JS(void, page_run_ended, (int status), { Module.morvikPage.runEnded(status, FS); });
// clang-format on

namespace Host {

namespace {

constexpr int64_t MS = 1'000'000;
// The clock is read about once per this much work, whatever one pass of a loop costs.
constexpr int64_t CHECK_PERIOD_NS = MS;
// Ahead of the pace by at least this much, the run sleeps at once instead of at the frame's end:
// shorter sleeps are mostly the browser's timer granularity.
constexpr int64_t SHORTEST_SLEEP_NS = 4 * MS;

// Keyboard checks are the steps of a loop: the machine's pace (machine/pace.h) counts them and
// says when they are due; a tab in the background that falls behind starts the schedule afresh
// rather than racing to catch up, and no step is skipped either way.
struct State {
    bool started = false;
    bool ending = false;
    Pace::Chunk chunk;
    int64_t loop_began_ns = 0;
    int64_t last_frame_ns = 0;
    int64_t last_turn_ns = 0;  // when the browser last had its turn
    char shown_text[Machine::TEXT_ROWS][Machine::TEXT_COLUMNS];
    // 1 for a row that the page shows as text: every row of the text screen; while the graphics
    // surface is shown, only the rows of the text over the picture (a failure report).
    uint8_t shown_rows[Machine::TEXT_ROWS];
    bool text_shown = false;
    bool graphics = false;  // the page shows the graphics surface
    uint8_t rgba[Machine::SURFACE_HEIGHT * Machine::SURFACE_WIDTH * 4];
};

State state;

// The run of a page that went on to another command line ends without a word.
void leave_if_abandoned() {
    if (page_abandoned() != 0) {
        Files::close_all();
        std::exit(0);
    }
}

// Sleeps for about `ns`, in turns of at most a frame, and wakes early when a key arrives.
void give_the_browser_its_turn(int64_t ns) {
    const int64_t until = Machine::now_ns() + ns;
    for (;;) {
        const int64_t left = until - Machine::now_ns();
        const int64_t ms = std::clamp<int64_t>(left / MS, 0, Machine::FRAME_NS / MS);
        if (ms == 0)
            PageTurn::give_turn();
        else
            emscripten_sleep(static_cast<unsigned>(ms));
        leave_if_abandoned();
        if (Machine::key_waiting() || Machine::now_ns() >= until) break;
    }
    state.last_turn_ns = Machine::now_ns();
}

// Sleeps while the checks made are ahead of the pace, and gives the browser its turn at least
// once a frame.
void keep_pace(int64_t due) {
    const int64_t now = Machine::now_ns();
    const int64_t ahead = due - now;
    if (ahead >= SHORTEST_SLEEP_NS || now - state.last_turn_ns >= Machine::FRAME_NS)
        give_the_browser_its_turn(std::max<int64_t>(ahead, 0));
}

// The text screen, or on the graphics screen the text over the picture (Machine::text_over_picture:
// none at the switch, so that no stale text screen stands over it), sent when it changed.
void show_text_if_changed() {
    if (Machine::video.graphics != state.graphics) {
        state.graphics = Machine::video.graphics;
        state.text_shown = false;
    }
    const Machine::TextOverPicture& over = Machine::text_over_picture;
    const char* cells = state.graphics ? &over.cells[0][0] : &Machine::text.cells[0][0];
    uint8_t text_rows[Machine::TEXT_ROWS];
    for (int r = 0; r < Machine::TEXT_ROWS; ++r)
        text_rows[r] = !state.graphics || (over.rows >> r & 1u) != 0 ? 1 : 0;
    if (state.text_shown &&
        std::equal(cells, cells + sizeof state.shown_text, &state.shown_text[0][0]) &&
        std::equal(text_rows, text_rows + Machine::TEXT_ROWS, state.shown_rows))
        return;
    std::copy_n(cells, sizeof state.shown_text, &state.shown_text[0][0]);
    std::copy_n(text_rows, Machine::TEXT_ROWS, state.shown_rows);
    state.text_shown = true;
    page_show_text(&state.shown_text[0][0], Machine::TEXT_ROWS, Machine::TEXT_COLUMNS,
                   state.shown_rows);
}

void show_picture() {
    uint8_t colours[256][4];
    for (int k = 0; k < 256; ++k) {
        for (int c = 0; c < 3; ++c)
            colours[k][c] = Machine::shown_component(Machine::video.palette[k][c]);
        colours[k][3] = 255;
    }
    uint8_t* out = state.rgba;
    for (const uint8_t index : Machine::video.pixels) {
        std::copy_n(colours[index], 4, out);
        out += 4;
    }
    page_show_picture(state.rgba, Machine::SURFACE_WIDTH, Machine::SURFACE_HEIGHT,
                      static_cast<double>(Machine::steps_walked()));
}

}  // namespace

void start() {
    if (state.started) return;
    state.started = true;
    Pace::set_steps_per_second(static_cast<uint64_t>(page_speed()));
    const int64_t now = Machine::now_ns();
    state.last_frame_ns = now;
    state.last_turn_ns = now;
    state.loop_began_ns = now;
    Pace::start_loop(now);
}

// The page sets the studio's variables from its form before the program starts.
const StudioSettings& studio_settings() {
    static const StudioSettings studio = StudioEnvironment::from_environment();
    return studio;
}

void settings_read(const PlotSettings&, const std::string&) {}

void look_at_input() {
    const int64_t now = Machine::now_ns();
    const int64_t due = Pace::due_ns(now);
    // The chunk aims at a look every CHECK_PERIOD_NS of work, and the pace caps it.
    Pace::start_next_chunk(state.chunk, now, CHECK_PERIOD_NS);
    present_if_due();
    keep_pace(due);
    state.chunk.began_ns = Machine::now_ns();
}

// The key ended a loop (the start prompt or the painting): the page shows the finished picture
// and hears how many steps the painting made, and the next loop keeps its own pace from its
// first check.
void key_handed_over() {
    const int64_t now = Machine::now_ns();
    if (Machine::video.graphics) {
        present_now();
        page_steps_painted(static_cast<double>(Machine::steps_walked()),
                           static_cast<double>(now - state.loop_began_ns) / 1e6);
    }
    state.loop_began_ns = now;
    state.chunk.fresh = true;
    Pace::start_loop(now);
}

void present_now() {
    if (!state.started) return;
    state.last_frame_ns = Machine::now_ns();
    show_text_if_changed();
    if (Machine::video.graphics) show_picture();
}

// Long stages that do not poll (a save) still let the browser draw once a frame.
void present_if_due() {
    if (!state.started) return;
    const int64_t now = Machine::now_ns();
    if (now - state.last_frame_ns < Machine::FRAME_NS) return;
    present_now();
    if (now - state.last_turn_ns >= Machine::FRAME_NS) give_the_browser_its_turn(0);
}

void video_mode_changed() {
    if (!state.started) return;
    present_now();
    page_show_mode(Machine::video.graphics ? 1 : 0);
}

// Somebody is at the page: a failure report waits for a key there.
bool user_at_console() {
    return true;
}

void discard_typed_keys() {
    Machine::discard_keys();
}

void wait_for_key() {
    present_now();
    KeyText key{};
    while (!Machine::take_key(key)) give_the_browser_its_turn(Machine::FRAME_NS);
}

void end_program(int status) {
    if (state.ending) std::exit(status);
    state.ending = true;
    present_now();
    Files::close_all();
    // After a failure, what failed in plain words, on the page's standard error (its console).
    if (*Machine::failure_note() != '\0')
        std::fprintf(stderr, "morvik: %s\n", Machine::failure_note());
    page_run_ended(status);
    std::exit(status);
}

}  // namespace Host

// The page's key handler: one keystroke, a character code (ch 1..255) or an extended scan code.
extern "C" EMSCRIPTEN_KEEPALIVE void web_push_key(int ch, int scan_code) {
    if (ch > 0)
        Machine::push_key(character_key(static_cast<unsigned char>(ch)));
    else if (scan_code > 0)
        Machine::push_key(extended_key(static_cast<unsigned char>(scan_code)));
}
