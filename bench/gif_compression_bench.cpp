// Nanoseconds a pixel of the GIF frames' compression, on the pixels a time-lapse stores, beside
// the GIF library's own encoder making the same bytes.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "host_headless/scripted_keys.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "render/gif_compression.h"
#include "screen/indexed_screen.h"

namespace {

std::vector<uint8_t> picture_after(int64_t steps) {
    std::memset(Machine::video.pixels, 0, sizeof Machine::video.pixels);
    Machine::video.graphics = true;
    UnitRandom::state = UnitRandom::START_STATE;
    ScriptedKeys::reset();
    ScriptedKeys::key_after(steps);
    RandomWalker::paint(PlotSettings{});
    return {std::begin(Machine::video.pixels), std::end(Machine::video.pixels)};
}

// What a time-lapse stores for the frame at `after` steps when the one before was at `before`:
// the pixels that changed, the rest as the transparent index 0. Late frames of a log-spaced
// run, where most of the file's pixels are: 5M to 6M steps (about a byte a pixel in the file)
// and 16M to 20M (most of the picture at its brightest, long runs of the transparent index).
std::vector<uint8_t> stored_frame(int64_t before, int64_t after) {
    const std::vector<uint8_t> shown = picture_after(before);
    std::vector<uint8_t> stored = picture_after(after);
    for (size_t k = 0; k < stored.size(); ++k)
        if (stored[k] == shown[k]) stored[k] = 0;
    return stored;
}

void BM_GifCompression(benchmark::State& state) {
    const std::vector<uint8_t> pixels = stored_frame(state.range(0), state.range(1));
    GifCompression::Compressor compressor;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        GifCompression::begin(compressor, out);
        GifCompression::add(compressor, pixels.data(), pixels.size());
        GifCompression::end(compressor);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    state.counters["bytes"] = static_cast<double>(out.size());
}
void late_frames(benchmark::internal::Benchmark* b) {
    b->Args({5'000'000, 6'000'000});
    b->Args({16'000'000, 20'000'000});
    b->ArgNames({"before", "after"});
}
BENCHMARK(BM_GifCompression)->Apply(late_frames);

int count_bytes(GifFileType* gif, const GifByteType*, int length) {
    *static_cast<size_t*>(gif->UserData) += static_cast<size_t>(length);
    return length;
}

// The library's image of the same pixels, row by row as a 320 x 200 frame; its bytes (with the
// image descriptor's) are only counted.
void BM_GifLibraryCompression(benchmark::State& state) {
    std::vector<uint8_t> pixels = stored_frame(state.range(0), state.range(1));
    size_t bytes = 0;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, count_bytes, &error);
    GifColorType black[256] = {};
    ColorMapObject* palette = GifMakeMapObject(256, black);
    EGifPutScreenDesc(gif, 320, 200, 8, 0, palette);
    GifFreeMapObject(palette);
    for (auto _ : state) {
        bytes = 0;
        EGifPutImageDesc(gif, 0, 0, 320, 200, false, nullptr);
        for (int y = 0; y < 200; ++y) EGifPutLine(gif, pixels.data() + y * 320, 320);
    }
    EGifCloseFile(gif, &error);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GifLibraryCompression)->Apply(late_frames);

}  // namespace
