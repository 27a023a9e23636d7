// The time-lapse's parts: the frame schedule, stopping the walk at exact step counts without
// changing what it paints, the changed rectangle of a frame, and the progress line's fitting.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colourmap/colour_map_choice.h"
#include "host_headless/scripted_keys.h"
#include "machine/video.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "render/frame_schedule.h"
#include "render/gif_animation.h"
#include "render/gif_compression.h"
#include "render/progress_bar.h"
#include "scripted_paint.h"
#include "work_directory.h"

namespace {

using FrameSchedule::Schedule;
using FrameSchedule::Spacing;

std::vector<uint64_t> schedule_of(uint64_t steps, uint32_t frames, Spacing spacing) {
    std::vector<uint64_t> out;
    for (uint32_t k = 1; k <= frames; ++k)
        out.push_back(FrameSchedule::steps_of_frame(Schedule{steps, frames, spacing}, k));
    return out;
}

TEST(FrameSchedule, LinearFramesRoundHalvesUp) {
    using V = std::vector<uint64_t>;
    EXPECT_EQ(schedule_of(100, 4, Spacing::LINEAR), (V{25, 50, 75, 100}));
    // 10 / 4 = 2.5 rounds to 3, 7.5 to 8.
    EXPECT_EQ(schedule_of(10, 4, Spacing::LINEAR), (V{3, 5, 8, 10}));
    // Fewer steps than frames: frames repeat a step, and may show none at all.
    EXPECT_EQ(schedule_of(2, 5, Spacing::LINEAR), (V{0, 1, 1, 2, 2}));
    EXPECT_EQ(schedule_of(0, 3, Spacing::LINEAR), (V{0, 0, 0}));
    EXPECT_EQ(schedule_of(7, 1, Spacing::LINEAR), (V{7}));
    // N x k beyond 64 bits is still exact.
    constexpr uint64_t MAX = 9223372036854775807u;
    EXPECT_EQ(schedule_of(MAX, 10000, Spacing::LINEAR)[4999], 4611686018427387904u);
    EXPECT_EQ(schedule_of(MAX, 3, Spacing::LINEAR),
              (V{3074457345618258602u, 6148914691236517205u, MAX}));
}

TEST(FrameSchedule, LogFramesAreTheRoundedPowers) {
    using V = std::vector<uint64_t>;
    EXPECT_EQ(schedule_of(1000000, 6, Spacing::LOG), (V{10, 100, 1000, 10000, 100000, 1000000}));
    EXPECT_EQ(schedule_of(1 << 20, 4, Spacing::LOG), (V{32, 1024, 32768, 1 << 20}));
    // 20 million in 4 frames: 66.87, 4472.14, 299069.76, then N.
    EXPECT_EQ(schedule_of(20000000, 4, Spacing::LOG), (V{67, 4472, 299070, 20000000}));
    EXPECT_EQ(schedule_of(1, 3, Spacing::LOG), (V{1, 1, 1}));
    EXPECT_EQ(schedule_of(0, 2, Spacing::LOG), (V{0, 0}));
    EXPECT_EQ(schedule_of(9223372036854775807u, 2, Spacing::LOG),
              (V{3037000500u, 9223372036854775807u}));
}

TEST(FrameSchedule, FramesNeverGoBackAndEndAtN) {
    for (const Spacing spacing : {Spacing::LINEAR, Spacing::LOG})
        for (const uint64_t steps :
             {uint64_t{3}, uint64_t{999}, uint64_t{20000000}, uint64_t{9223372036854775807u}})
            for (const uint32_t frames : {1u, 7u, 200u, 10000u}) {
                const std::vector<uint64_t> schedule = schedule_of(steps, frames, spacing);
                for (size_t k = 1; k < schedule.size(); ++k)
                    ASSERT_LE(schedule[k - 1], schedule[k]) << steps << " " << frames << " " << k;
                ASSERT_EQ(schedule.back(), steps);
            }
}

// The surface at each stop of a walk that stops on the way, for comparing with walks painted
// straight to that many steps.
std::vector<uint64_t> stops;
std::vector<std::vector<uint8_t>> surfaces_at_stops;
std::vector<uint64_t> polls_at_stops;

uint64_t record_surface(uint64_t check) {
    surfaces_at_stops.emplace_back(Machine::video.pixels,
                                   Machine::video.pixels + sizeof Machine::video.pixels);
    polls_at_stops.push_back(ScriptedKeys::polls_made());
    for (const uint64_t next : stops)
        if (next > check) return next;
    return 0;
}

TEST(TimeLapseWalk, StoppingAtAStepLeavesTheWalkAsItWouldHaveBeen) {
    // The last stop is the check that brings the key.
    stops = {1, 2, 50, 51, 4000, 4999, 5000};
    const uint64_t total = 5000;
    for (const int type : {ORIGINAL_PSET, LINES_SCALED, FILLED_BOXES}) {
        surfaces_at_stops.clear();
        polls_at_stops.clear();
        UnitRandom::state = UnitRandom::START_STATE;
        IndexedScreen::set_graphics_mode();
        ScriptedKeys::reset();
        ScriptedKeys::key_after(total);
        ScriptedKeys::stop_at(stops[0], record_surface);
        // Progress reports at the same checks as some stops, as in a real run.
        ScriptedKeys::progress(50, nullptr);
        PlotSettings settings;
        settings.picture_type = static_cast<int16_t>(type);
        settings.x_multiplier = 6;
        settings.y_multiplier = 4;
        RandomWalker::paint(settings);
        EXPECT_EQ(ScriptedKeys::polls_made(), total);
        const std::vector<uint8_t> whole_walk(Machine::video.pixels,
                                              Machine::video.pixels + sizeof Machine::video.pixels);
        ASSERT_EQ(surfaces_at_stops.size(), stops.size()) << type;
        EXPECT_EQ(polls_at_stops, stops);

        for (size_t k = 0; k < stops.size(); ++k) {
            UnitRandom::state = UnitRandom::START_STATE;
            paint_steps(type, 6, 4, stops[k]);
            EXPECT_EQ(std::memcmp(surfaces_at_stops[k].data(), Machine::video.pixels,
                                  sizeof Machine::video.pixels),
                      0)
                << "type " << type << ", stop at " << stops[k];
        }
        UnitRandom::state = UnitRandom::START_STATE;
        paint_steps(type, 6, 4, total);
        EXPECT_EQ(std::memcmp(whole_walk.data(), Machine::video.pixels, whole_walk.size()), 0);
    }
}

TEST(GifAnimation, AFrameStoresTheRectangleOfItsChanges) {
    std::vector<uint8_t> before(320 * 200, 7), after(320 * 200, 7);
    GifAnimation::Rectangle none =
        GifAnimation::changed_rectangle(before.data(), after.data(), 320, 200);
    EXPECT_EQ(std::vector<int>({none.left, none.top, none.width, none.height}),
              std::vector<int>({0, 0, 1, 1}));

    after[5 * 320 + 300] = 8;   // the top row and the rightmost column
    after[120 * 320 + 17] = 1;  // the leftmost column
    after[150 * 320 + 40] = 9;  // the bottom row
    const GifAnimation::Rectangle area =
        GifAnimation::changed_rectangle(before.data(), after.data(), 320, 200);
    EXPECT_EQ(std::vector<int>({area.left, area.top, area.width, area.height}),
              std::vector<int>({17, 5, 284, 146}));

    after.assign(after.size(), 0);
    const GifAnimation::Rectangle all =
        GifAnimation::changed_rectangle(before.data(), after.data(), 320, 200);
    EXPECT_EQ(std::vector<int>({all.left, all.top, all.width, all.height}),
              std::vector<int>({0, 0, 320, 200}));
}

// The rows are compared eight pixels at a time and the rest one by one: a change in any column of
// a width that is no multiple of eight, alone or with one further left or right on another row,
// gives exactly its columns.
TEST(GifAnimation, TheRectangleFindsAChangeInEveryColumn) {
    constexpr int WIDTH = 21, HEIGHT = 3;
    for (int x = 0; x < WIDTH; ++x) {
        for (int other = 0; other < WIDTH; ++other) {
            SCOPED_TRACE(testing::Message() << x << " and " << other);
            std::vector<uint8_t> before(WIDTH * HEIGHT, 4), after = before;
            after[WIDTH + x] = 5;
            after[2 * WIDTH + other] = 3;
            const GifAnimation::Rectangle area =
                GifAnimation::changed_rectangle(before.data(), after.data(), WIDTH, HEIGHT);
            EXPECT_EQ(std::vector<int>({area.left, area.top, area.width, area.height}),
                      std::vector<int>({std::min(x, other), 1, std::abs(x - other) + 1, 2}));
        }
    }
}

// Decodes a GIF with the library's reader and draws every frame over the one before, as a viewer
// does with frames that stay: the pictures a viewer shows, and each frame's transparent index.
struct Shown {
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<int> transparent;
    std::vector<int> delays;
};

// The pictures a viewer shows, frame by frame, of a GIF whose screen is 320 x 200 times scale.
Shown show_gif(const char* name, int scale) {
    Shown shown;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(name, &error);
    EXPECT_NE(gif, nullptr);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "the GIF does not decode";
        return shown;
    }
    const int width = 320 * scale;
    EXPECT_EQ(gif->SWidth, width);
    EXPECT_EQ(gif->SHeight, 200 * scale);
    std::vector<uint8_t> canvas(static_cast<size_t>(width * 200 * scale), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        const GifImageDesc& area = image.ImageDesc;
        for (int y = 0; y < area.Height; ++y)
            for (int x = 0; x < area.Width; ++x) {
                const int index = image.RasterBits[y * area.Width + x];
                if (index != control.TransparentColor)
                    canvas[(area.Top + y) * width + area.Left + x] = static_cast<uint8_t>(index);
            }
        shown.pictures.push_back(canvas);
        shown.transparent.push_back(control.TransparentColor);
        shown.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return shown;
}

// The surface as a picture scale times as wide and as high: pixel (x, y) is the surface's
// (x / scale, y / scale).
std::vector<uint8_t> repeated(const uint8_t* surface, int scale) {
    std::vector<uint8_t> out;
    for (int y = 0; y < 200 * scale; ++y)
        for (int x = 0; x < 320 * scale; ++x) out.push_back(surface[y / scale * 320 + x / scale]);
    return out;
}

// Scaled or not, every frame decodes to the surface as it stood (each pixel a scale x scale
// block), and the transparent index and the delays are the same.
TEST(GifAnimation, UnchangedPixelsShowThroughAnIndexThatNoChangedPixelTakes) {
    WorkDirectory work;
    work.enter("morvik-gif");
    uint8_t* pixels = Machine::video.pixels;
    for (const int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        std::vector<std::vector<uint8_t>> surfaces;
        auto add = [&](uint16_t delay) {
            GifAnimation::add_frame(delay);
            surfaces.push_back(repeated(pixels, scale));
        };
        uint8_t colours[256][3];
        ColourMapChoice::colours_8bit(true, colours);
        GifAnimation::begin("t.gif", colours, 320, 200, scale);
        for (int k = 0; k < 320 * 200; ++k) pixels[k] = static_cast<uint8_t>(k % 256);
        add(4);
        // Pixels change to 0 and to 1, which then cannot stand for "unchanged"; 2 can.
        pixels[10 * 320 + 5] = 0;
        pixels[12 * 320 + 7] = 1;
        pixels[20 * 320 + 300] = 200;
        add(4);
        // Row 100 holds x at x (32000 is a multiple of 256): each pixel changes, to every index.
        for (int x = 0; x < 256; ++x) pixels[100 * 320 + x] = static_cast<uint8_t>(x + 1);
        add(9);
        add(3);  // nothing changed
        const uint64_t bytes = GifAnimation::finish();

        const Shown shown = show_gif("t.gif", scale);
        ASSERT_EQ(shown.pictures.size(), surfaces.size());
        for (size_t k = 0; k < surfaces.size(); ++k)
            EXPECT_TRUE(shown.pictures[k] == surfaces[k]) << "frame " << k + 1;
        EXPECT_EQ(shown.transparent,
                  (std::vector<int>{NO_TRANSPARENT_COLOR, 2, NO_TRANSPARENT_COLOR, 0}));
        EXPECT_EQ(shown.delays, (std::vector<int>{4, 4, 9, 3}));
        struct stat status {};
        ASSERT_EQ(stat("t.gif", &status), 0);
        EXPECT_EQ(static_cast<uint64_t>(status.st_size), bytes);
    }
    work.leave_and_remove();
}

std::vector<uint8_t> file_bytes(const char* name) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(name, "rb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Forty frames, more than the encoders hold in flight: each after more pixels have changed, in
// rectangles of every size, some frames with nothing changed and some with changes to index 0.
std::vector<uint8_t> busy_animation(const char* encoders, int scale) {
    setenv("MORVIK_GIF_ENCODERS", encoders, 1);
    uint8_t* pixels = Machine::video.pixels;
    std::memset(pixels, 0, 320 * 200);
    uint8_t colours[256][3];
    ColourMapChoice::colours_8bit(true, colours);
    GifAnimation::begin("busy.gif", colours, 320, 200, scale);
    uint32_t state = 12345;
    for (int frame = 0; frame < 40; ++frame) {
        for (int k = 0; k < (frame % 5) * frame * 40; ++k) {
            state = state * 1664525u + 1013904223u;
            pixels[(state >> 8) % (frame * 1600 + 1)] = static_cast<uint8_t>(state >> 24);
        }
        GifAnimation::add_frame(static_cast<uint16_t>(frame % 7));
    }
    GifAnimation::finish();
    unsetenv("MORVIK_GIF_ENCODERS");
    return file_bytes("busy.gif");
}

// However many threads compress the frames, the file holds the bytes that the writer made when
// it compressed every frame on the painter's thread (hashed then and pinned).
TEST(GifAnimation, EncoderThreadsWriteTheSameBytes) {
    WorkDirectory work;
    work.enter("morvik-gif");
    const struct {
        int scale;
        uint64_t hash;
    } cases[] = {{1, 0x6cb10b4a1cc1e94dull}, {2, 0x77efea66db5893faull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::vector<uint8_t> alone = busy_animation("0", c.scale);
        EXPECT_EQ(fnv1a(alone), c.hash) << std::hex << fnv1a(alone);
        for (const char* encoders : {"1", "2", "4"}) {
            SCOPED_TRACE(encoders);
            EXPECT_TRUE(busy_animation(encoders, c.scale) == alone);
        }
    }
    work.leave_and_remove();
}

int keep_bytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto& out = *static_cast<std::vector<uint8_t>*>(gif->UserData);
    out.insert(out.end(), bytes, bytes + length);
    return length;
}

// The GIF library's pixel data for an image of rows of `width` indices: what follows its
// descriptor.
std::vector<uint8_t> library_image_data(const std::vector<uint8_t>& indices, int width) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, keep_bytes, &error);
    GifColorType black[256] = {};
    ColorMapObject* palette = GifMakeMapObject(256, black);
    const int rows = static_cast<int>(indices.size()) / width;
    EXPECT_EQ(EGifPutScreenDesc(gif, width, rows, 8, 0, palette), GIF_OK);
    GifFreeMapObject(palette);
    out.clear();
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, rows, false, nullptr), GIF_OK);
    std::vector<uint8_t> line(static_cast<size_t>(width));
    for (int y = 0; y < rows; ++y) {
        std::copy_n(indices.begin() + y * width, width, line.begin());
        EXPECT_EQ(EGifPutLine(gif, line.data(), width), GIF_OK);
    }
    EGifCloseFile(gif, &error);
    out.erase(out.begin(), out.begin() + 10);  // the descriptor
    out.pop_back();                            // the file's trailer
    return out;
}

// The compression gives the library's bytes, code for code: for one index alone, a long run (the
// codes grow to 12 bits), indices in no order (the table fills and is cleared many times) and
// runs among them, as frames store them; given in one piece or in pieces of several lengths.
TEST(GifCompression, TheBytesAreTheLibrarys) {
    uint32_t state = 99;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    std::vector<uint8_t> random, sparse;
    for (int k = 0; k < 400 * 300; ++k) random.push_back(static_cast<uint8_t>(next() >> 24));
    for (int k = 0; k < 400 * 300; ++k)
        sparse.push_back(next() % 5 == 0 ? static_cast<uint8_t>(next() >> 28) : 0);
    const struct {
        std::vector<uint8_t> indices;
        int width;
    } cases[] = {{{7}, 1}, {std::vector<uint8_t>(400 * 300, 3), 400}, {random, 400}, {sparse, 400}};
    GifCompression::Compressor compressor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indices.size());
        const std::vector<uint8_t> expected = library_image_data(c.indices, c.width);
        for (const size_t piece : {c.indices.size(), size_t{1}, size_t{257}, size_t{4099}}) {
            SCOPED_TRACE(piece);
            std::vector<uint8_t> out;
            GifCompression::begin(compressor, out);
            for (size_t at = 0; at < c.indices.size(); at += piece)
                GifCompression::add(compressor, c.indices.data() + at,
                                    std::min(piece, c.indices.size() - at));
            GifCompression::end(compressor);
            EXPECT_TRUE(out == expected);
        }
    }
}

// Whole fields go, the rate first and the time left only after the counts; at 80 columns the
// time left stays, and no line reaches the last column.
TEST(ProgressBar, TheLineDropsWholeFieldsButKeepsTheTimeLeftLongest) {
    const ProgressBar::Snapshot animation{1300000, 3000000, 42, 100, 2.0};
    const std::vector<ProgressBar::Field> fields = ProgressBar::fields_of(animation);
    ASSERT_EQ(fields.size(), 6u);
    struct Case {
        int columns;
        const char* line;
    };
    const Case cases[] = {
        {200,
         "[##########--------------]  43%  1.3M of 3.0M steps  42 of 100 frames  650.0k "
         "steps/s  3s left"},
        {94, "[##########--------------]  43%  1.3M of 3.0M steps  42 of 100 frames  3s left"},
        {80, "[##########--------------]  43%  1.3M of 3.0M steps  42 of 100 frames  3s left"},
        {78, "[##########--------------]  43%  1.3M of 3.0M steps  3s left"},
        {60, "[##########--------------]  43%  3s left"},
        {40, "[##########--------------]  43%"},
        {27, "[##########--------------]"},
        {20, ""},
        {0, ""},
    };
    for (const Case& c : cases) {
        const std::string line = ProgressBar::fit_fields(fields, c.columns);
        EXPECT_EQ(line, c.line) << c.columns;
        EXPECT_LT(static_cast<int>(line.size()), std::max(c.columns, 1));
    }
    // The field that just fits stays: the last column is the only one kept free.
    const std::string full = ProgressBar::fit_fields(fields, 200);
    EXPECT_EQ(ProgressBar::fit_fields(fields, static_cast<int>(full.size()) + 1), full);
    EXPECT_NE(ProgressBar::fit_fields(fields, static_cast<int>(full.size())), full);

    // A still picture has no frames field, and an hour-long wait shows at 80 columns.
    const ProgressBar::Snapshot still{500, 1000, 0, 0, 0.0};
    EXPECT_EQ(ProgressBar::fit_fields(ProgressBar::fields_of(still), 200),
              "[############------------]  50%  500 of 1.0k steps  0 steps/s  ? left");
    const ProgressBar::Snapshot long_run{1000000000, 100000000000000, 0, 0, 30.0};
    EXPECT_EQ(ProgressBar::fit_fields(ProgressBar::fields_of(long_run), 80),
              "[------------------------]   0%  1.0G of 100.0T steps  833h19m left");
}

}  // namespace
