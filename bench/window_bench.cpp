// The painter's steps per second with the picture live in a window, beside the same painting
// headless, and the cost of one window frame. The window variants need an X display (run under
// Xvfb when there is none); without DISPLAY they are skipped. The start-up benchmark times what a
// run pays before its first text is seen: opening the window, reading the console font and the
// first frame of the text screen.
//
// The scripted key source never looks at the real input, so the host's 60 Hz refresh does not run
// by itself. The benchmark stands in for it in the same way as the keyboard check's slow path in a
// real run: every CHECK_INTERVAL polls it reads the clock, and when a frame is due it hands one
// to the window's thread, as a real run does. The headless variant reads the clock just the same.
// us_per_frame is what handing a frame over costs the painter's thread; BM_WindowFrame* time
// the drawing of one frame on the window's thread.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/plot_settings.h"
#include "colourmap/gamma_map.h"
#include "console/poll_key.h"
#include "font/console_font.h"
#include "host_headless/scripted_keys.h"
#include "machine/clock.h"
#include "machine/host.h"
#include "machine/text_cells.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "screen/indexed_screen.h"
#include "timed_walk.h"
#include "window/window.h"

namespace {

constexpr int64_t STEPS = int64_t{1} << 24;
// About a quarter of a millisecond of painting, as often as a live run looks at the clock.
constexpr uint64_t CHECK_INTERVAL = 1 << 15;
constexpr int64_t FRAME_NS = 1'000'000'000 / 60;

struct Refresh {
    bool window = false;
    int64_t last_frame_ns = 0;
    int64_t frames = 0;
    int64_t presenting_ns = 0;  // time spent in present_frame
};

Refresh refresh;

void present_if_due(uint64_t) {
    const int64_t now = Machine::now_ns();
    if (now - refresh.last_frame_ns < FRAME_NS) return;
    refresh.last_frame_ns = now;
    if (refresh.window) {
        Window::present_frame();
        ++refresh.frames;
        refresh.presenting_ns += Machine::now_ns() - now;
    }
}

// Hands a frame to the window's thread and waits until it has been drawn: the frame benchmarks
// time the drawing, which the painter's thread no longer waits for.
void present_and_wait() {
    const uint64_t drawn = Window::frames_drawn();
    Window::present_frame();
    while (Window::frames_drawn() == drawn) std::this_thread::yield();
}

// The cleared surface with the default colour map, as the painting starts in a run.
void prepare_surface() {
    IndexedScreen::set_graphics_mode();
    GammaMap::install_palette();
}

bool open_window(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY: run under an X server (e.g. Xvfb) for the window");
        return false;
    }
    if (!Window::open()) {
        state.SkipWithError(
            std::string("the window could not be opened: ").append(SDL_GetError()).c_str());
        return false;
    }
    return true;
}

void paint_with(benchmark::State& state, bool window) {
    prepare_surface();
    if (window && !open_window(state)) return;
    refresh = Refresh{window, Machine::now_ns(), 0};
    timed_type0_walks(state, STEPS, CHECK_INTERVAL, present_if_due);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(refresh.frames), benchmark::Counter::kIsRate);
    if (refresh.frames > 0)
        state.counters["us_per_frame"] =
            static_cast<double>(refresh.presenting_ns) / 1e3 / static_cast<double>(refresh.frames);
    if (window) Window::close();
}

void BM_PainterHeadless(benchmark::State& state) {
    paint_with(state, false);
}
BENCHMARK(BM_PainterHeadless)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PainterWithWindow(benchmark::State& state) {
    paint_with(state, true);
}
BENCHMARK(BM_PainterWithWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// One frame alone: conversion through the palette, scaling, presenting and the event pump. In the
// first every row of the picture changed since the last frame, in the second none did.
void window_frame(benchmark::State& state, bool changing) {
    prepare_surface();
    if (!open_window(state)) return;
    // A picture that uses the whole palette, so that no row is left black.
    for (int i = 0; i < IndexedScreen::SURFACE_WIDTH * IndexedScreen::SURFACE_HEIGHT; ++i)
        Machine::video.pixels[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        if (changing) {
            for (int y = 0; y < IndexedScreen::SURFACE_HEIGHT; ++y)
                ++Machine::video.pixels[y * IndexedScreen::SURFACE_WIDTH + y];
        }
        present_and_wait();
    }
    Window::close();
}

void BM_WindowFrameAllRowsChanged(benchmark::State& state) {
    window_frame(state, true);
}
BENCHMARK(BM_WindowFrameAllRowsChanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WindowFrameUnchanged(benchmark::State& state) {
    window_frame(state, false);
}
BENCHMARK(BM_WindowFrameUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reads the console font into glyphs and gives it to the open window. A font that cannot be read
// closes the window and skips the benchmark with the reason.
bool give_window_font(benchmark::State& state, ConsoleFont::Glyphs& glyphs) {
    std::string problem;
    if (!ConsoleFont::read(ConsoleFont::DEFAULT_PATH, glyphs, problem)) {
        Window::close();
        state.SkipWithError(problem.c_str());
        return false;
    }
    Window::set_font(&glyphs);
    return true;
}

// A text screen full of characters, as the welcome block and the prompt leave it.
void fill_text_screen() {
    Machine::video.graphics = false;
    for (int row = 0; row < Machine::TEXT_ROWS; ++row)
        for (int column = 0; column < Machine::TEXT_COLUMNS; ++column)
            Machine::text.cells[row][column] = static_cast<char>('!' + (row * 7 + column) % 94);
}

void BM_WindowStartToFirstText(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY: run under an X server (e.g. Xvfb) for the window");
        return;
    }
    fill_text_screen();
    ConsoleFont::Glyphs glyphs;
    for (auto _ : state) {
        if (!Window::open()) {
            state.SkipWithError("the window could not be opened");
            return;
        }
        if (!give_window_font(state, glyphs)) return;
        present_and_wait();
        state.PauseTiming();
        Window::close();
        state.ResumeTiming();
    }
    Window::set_font(nullptr);
}
BENCHMARK(BM_WindowStartToFirstText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// One frame of the text screen in which the prompt's mark moved on (one row changed), as each
// frame of the start prompt is.
void BM_WindowFrameTextPrompt(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr || !Window::open()) {
        state.SkipWithError("no window: run under an X server (e.g. Xvfb)");
        return;
    }
    fill_text_screen();
    ConsoleFont::Glyphs glyphs;
    if (!give_window_font(state, glyphs)) return;
    int column = 0;
    for (auto _ : state) {
        Machine::text.cells[19][column] = Machine::text.cells[19][column] == '.' ? ':' : '.';
        column = (column + 1) % Machine::TEXT_COLUMNS;
        present_and_wait();
    }
    Window::close();
    Window::set_font(nullptr);
}
BENCHMARK(BM_WindowFrameTextPrompt)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
