// The picture in the terminal: the cost of one frame (encoding it with chafa and sending it), and
// the painter's steps per second while frames go out at their pace, beside the same painting
// headless. Frames are written to /dev/null: what is measured is the painting thread's share.
//
// As in the window benchmark, the scripted key source stands in for the keyboard check's slow
// path: every CHECK_INTERVAL polls it reads the clock, and when a frame is due (at the pace the
// picture keeps: the protocol's frame rate, fewer when encoding takes long) it encodes and sends
// one on the painter's own thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/plot_settings.h"
#include "colourmap/gamma_map.h"
#include "host_headless/scripted_keys.h"
#include "machine/clock.h"
#include "machine/video.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "screen/indexed_screen.h"
#include "terminal_picture/terminal_picture.h"
#include "timed_walk.h"

namespace {

using TerminalPicture::Layout;
using TerminalPicture::Protocol;

constexpr int64_t STEPS = int64_t{1} << 24;
constexpr uint64_t CHECK_INTERVAL = 1 << 15;

// An 80 x 25 terminal without pixel sizes, and one whose fitted image is 320 x 240 pixels (40 x 12
// cells of 8 x 20 pixels, the bottom row left free).
constexpr TerminalSize CONSOLE{80, 25, 0, 0};
constexpr TerminalSize IMAGE_TERMINAL{40, 13, 320, 260};

struct Sending {
    Protocol protocol = Protocol::CELLS_256;
    Layout layout;
    int screen_rows = 0;
    int null_fd = -1;
    bool on = false;
    int64_t next_frame_ns = 0;
    int64_t frames = 0;
    int64_t bytes = 0;
    int64_t sending_ns = 0;
    bool first = true;
    std::string out;
};

Sending sending;

void send_frame() {
    const int64_t began = Machine::now_ns();
    sending.out.clear();
    TerminalPicture::encode_frame(sending.protocol, sending.layout, sending.screen_rows, 0,
                                  sending.first, sending.out);
    sending.first = false;
    const int64_t encoded = Machine::now_ns();
    sending.next_frame_ns =
        began + TerminalPicture::frame_interval_ns(sending.protocol, encoded - began);
    if (::write(sending.null_fd, sending.out.data(), sending.out.size()) < 0) return;
    ++sending.frames;
    sending.bytes += static_cast<int64_t>(sending.out.size());
    sending.sending_ns += Machine::now_ns() - began;
}

void frame_if_due(uint64_t) {
    if (Machine::now_ns() < sending.next_frame_ns) return;
    if (sending.on) send_frame();
}

void start_sending(Protocol protocol, const TerminalSize& size, bool on) {
    sending.protocol = protocol;
    sending.layout = TerminalPicture::fit_picture(size, protocol);
    sending.screen_rows = size.rows;
    if (sending.null_fd < 0) sending.null_fd = ::open("/dev/null", O_WRONLY);
    sending.on = on;
    sending.next_frame_ns = Machine::now_ns();
    sending.frames = 0;
    sending.bytes = 0;
    sending.sending_ns = 0;
    sending.first = true;
}

void report(benchmark::State& state) {
    TerminalPicture::reset_frames();
    if (sending.frames == 0) return;
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(sending.frames), benchmark::Counter::kIsRate);
    state.counters["us_per_frame"] =
        static_cast<double>(sending.sending_ns) / 1e3 / static_cast<double>(sending.frames);
    state.counters["bytes_per_frame"] =
        static_cast<double>(sending.bytes) / static_cast<double>(sending.frames);
}

void prepare_surface() {
    IndexedScreen::set_graphics_mode();
    GammaMap::install_palette();
}

void paint_with(benchmark::State& state, Protocol protocol, const TerminalSize& size, bool on) {
    prepare_surface();
    start_sending(protocol, size, on);
    timed_type0_walks(state, STEPS, CHECK_INTERVAL, frame_if_due);
    report(state);
}

void BM_PainterHeadless(benchmark::State& state) {
    paint_with(state, Protocol::CELLS_256, CONSOLE, false);
}
BENCHMARK(BM_PainterHeadless)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PainterWithTerminalPicture_cells(benchmark::State& state) {
    paint_with(state, Protocol::CELLS_TRUECOLOR, CONSOLE, true);
}
BENCHMARK(BM_PainterWithTerminalPicture_cells)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_PainterWithTerminalPicture_sixel(benchmark::State& state) {
    paint_with(state, Protocol::SIXEL, IMAGE_TERMINAL, true);
}
BENCHMARK(BM_PainterWithTerminalPicture_sixel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// One frame of a painted picture in which every row changed since the frame before.
void terminal_frame(benchmark::State& state, Protocol protocol, const TerminalSize& size) {
    prepare_surface();
    PlotSettings settings;
    settings.picture_type = FILLED_BOXES;
    settings.x_multiplier = 5;
    settings.y_multiplier = 5;
    std::memset(Machine::video.pixels, 0, sizeof Machine::video.pixels);
    UnitRandom::state = UnitRandom::START_STATE;
    ScriptedKeys::reset();
    ScriptedKeys::key_after(200'000);
    RandomWalker::paint(settings);
    start_sending(protocol, size, true);
    uint8_t bump = 0;
    for (auto _ : state) {
        ++bump;
        for (int y = 0; y < Machine::SURFACE_HEIGHT; ++y)
            Machine::video.pixels[y * Machine::SURFACE_WIDTH + (y * 37 + bump) % 320] ^= 0x40;
        send_frame();
    }
    report(state);
}

void BM_TerminalFrame_cells_truecolor_80x25(benchmark::State& state) {
    terminal_frame(state, Protocol::CELLS_TRUECOLOR, CONSOLE);
}
BENCHMARK(BM_TerminalFrame_cells_truecolor_80x25)->Unit(benchmark::kMillisecond);

void BM_TerminalFrame_cells_256_80x25(benchmark::State& state) {
    terminal_frame(state, Protocol::CELLS_256, CONSOLE);
}
BENCHMARK(BM_TerminalFrame_cells_256_80x25)->Unit(benchmark::kMillisecond);

void BM_TerminalFrame_sixel_320x240(benchmark::State& state) {
    terminal_frame(state, Protocol::SIXEL, IMAGE_TERMINAL);
}
BENCHMARK(BM_TerminalFrame_sixel_320x240)->Unit(benchmark::kMillisecond);

void BM_TerminalFrame_kitty_320x200(benchmark::State& state) {
    terminal_frame(state, Protocol::KITTY, IMAGE_TERMINAL);
}
BENCHMARK(BM_TerminalFrame_kitty_320x200)->Unit(benchmark::kMillisecond);

void BM_TerminalFrame_iterm2_320x200(benchmark::State& state) {
    terminal_frame(state, Protocol::ITERM2, IMAGE_TERMINAL);
}
BENCHMARK(BM_TerminalFrame_iterm2_320x200)->Unit(benchmark::kMillisecond);

}  // namespace
