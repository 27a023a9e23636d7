// Whole pictures: the painter's surface after N steps, hashed, against values computed once from
// the small, plain reference walk (tests/reference) and pinned here. A picture that differs is
// written out as PNG files (the reference's, the painter's and their difference) so that it can be
// seen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "colourmap/colour_map_choice.h"
#include "console/poll_key.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "reference_walk.h"
#include "render/batch_failure.h"
#include "render/png_file.h"
#include "screen/indexed_screen.h"
#include "scripted_paint.h"

namespace {

uint64_t painter_hash(int type, int x_multiplier, int y_multiplier, uint64_t steps) {
    UnitRandom::state = UnitRandom::START_STATE;
    paint_steps(type, x_multiplier, y_multiplier, steps);
    return Reference::fnv1a(Machine::video.pixels, sizeof Machine::video.pixels);
}

struct Golden {
    int type, x_multiplier, y_multiplier;
    long steps;
    uint64_t hash;
};

std::string describe(const Golden& g) {
    return "type " + std::to_string(g.type) + " (" + std::to_string(g.x_multiplier) + ", " +
           std::to_string(g.y_multiplier) + ") " + std::to_string(g.steps) + " steps";
}

// Where failing pictures go: the folder MORVIK_TEST_PICTURES names, else the working directory
// (under CTest the build directory, beside the test log).
std::string find_picture_folder() {
    const char* named = std::getenv("MORVIK_TEST_PICTURES");
    struct stat info;
    if (named != nullptr && *named != '\0') {
        if (stat(named, &info) == 0 && S_ISDIR(info.st_mode)) return named;
        std::fprintf(stderr,
                     "MORVIK_TEST_PICTURES: %s is not a folder, using the working directory\n",
                     named);
    }
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
}

const std::string& picture_folder() {
    static const std::string folder = find_picture_folder();
    return folder;
}

void write_png(const std::string& path, const uint8_t* indices, const uint8_t palette[256][3]) {
    const std::vector<uint8_t> png =
        PngFile::encode_indexed(indices, Machine::SURFACE_WIDTH, Machine::SURFACE_HEIGHT, palette);
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(png.data(), 1, png.size(), file) == png.size();
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    EXPECT_TRUE(written) << "could not write " << path << ": " << std::strerror(errno);
}

// Writes NAME-expected.png (the reference walk with the same settings and steps, through the
// gamma map's colours), NAME-actual.png (the painter's surface as it stands) and
// NAME-difference.png (red where the two differ, black elsewhere); returns what a failure
// message should say about them.
std::string write_failure_pictures(const Golden& g) {
    Reference::Walk expected;
    Reference::run(expected, g.type, g.x_multiplier, g.y_multiplier, g.steps);
    const uint8_t* reference = expected.pixels.data();
    const uint8_t* actual = Machine::video.pixels;

    std::vector<uint8_t> difference(sizeof Machine::video.pixels, 0);
    std::ostringstream report;
    size_t differing = 0;
    for (size_t i = 0; i < difference.size(); ++i) {
        if (reference[i] == actual[i]) continue;
        if (differing++ == 0)
            report << "first difference at (" << i % Machine::SURFACE_WIDTH << ", "
                   << i / Machine::SURFACE_WIDTH << "): reference " << int(reference[i])
                   << ", painter " << int(actual[i]) << "\n";
        difference[i] = 255;
    }
    report << differing << " pixels differ from the reference walk";
    if (differing == 0)
        report << " (the reference's hash is " << std::hex << Reference::hash(expected) << std::dec
               << ")";

    uint8_t colours[256][3];
    ColourMapChoice::colours_8bit(true, colours);
    uint8_t marks[256][3] = {};
    marks[255][0] = 255;
    const std::string name = picture_folder() + "/golden-t" + std::to_string(g.type) + "-x" +
                             std::to_string(g.x_multiplier) + "-y" +
                             std::to_string(g.y_multiplier) + "-" + std::to_string(g.steps);
    write_png(name + "-expected.png", reference, colours);
    write_png(name + "-actual.png", actual, colours);
    write_png(name + "-difference.png", difference.data(), marks);
    report << "\npictures: " << name << "-{expected,actual,difference}.png";
    return report.str();
}

// Computed once from Reference::run and pinned. Some entries coincide on purpose: type 0 ignores
// the multipliers and type 1 with (1, 1) is the same walk; with x multiplier 0 lines and boxes are
// one-pixel-wide columns; boxes of at most 2 x 2 look the same filled or not; and a million steps
// of 40 x 40 boxes leave every pixel at 255 (so those also have a 20,000-step entry). Points with
// a multiplier of 20 or more take the painter's other edge rule (selects for wide steps).
const Golden GOLDEN[] = {
    {0, 1, 1, 1, 0xdc3f46e0afa339a4ull},       {0, 1, 1, 1000, 0xdae7fc63fbf78ea9ull},
    {0, 1, 1, 1000000, 0x16c6c567aae8ca99ull}, {0, -7, 2, 1, 0xdc3f46e0afa339a4ull},
    {0, -7, 2, 1000, 0xdae7fc63fbf78ea9ull},   {0, -7, 2, 1000000, 0x16c6c567aae8ca99ull},
    {1, 1, 1, 1, 0xdc3f46e0afa339a4ull},       {1, 1, 1, 1000, 0xdae7fc63fbf78ea9ull},
    {1, 1, 1, 1000000, 0x16c6c567aae8ca99ull}, {1, 5, 5, 1, 0x10c6ba961e86ac8cull},
    {1, 5, 5, 1000, 0x82f381f83c42ab77ull},    {1, 5, 5, 1000000, 0x834198959595b0dfull},
    {1, 0, 3, 1, 0xdc3f46e0afa339a4ull},       {1, 0, 3, 1000, 0xbe4115336ac3d91dull},
    {1, 0, 3, 1000000, 0x454c52129a5b2f25ull}, {1, -7, 2, 1, 0x6b6703537298dbfaull},
    {1, -7, 2, 1000, 0xdf003691374a6639ull},   {1, -7, 2, 1000000, 0x1f60c7dcb3379a8bull},
    {1, 40, 40, 1000, 0x1e0e212bc97138f9ull},  {1, 40, 40, 1000000, 0xdcf662aa8f45502full},
    {1, 3, -21, 1000, 0xb76d632b728a362bull},  {1, 3, -21, 1000000, 0xb0e48619d38f63c7ull},
    {2, 1, 1, 1, 0xdc3f46e0afa339a4ull},       {2, 1, 1, 1000, 0x084c8b437c7a425aull},
    {2, 1, 1, 1000000, 0x1f8d7f302d66c985ull}, {2, 5, 5, 1, 0x3eea1598e1ccd906ull},
    {2, 5, 5, 1000, 0x8e32214cd303b1baull},    {2, 5, 5, 1000000, 0x2722e65e8c580c63ull},
    {2, 0, 3, 1, 0xdc3f46e0afa339a4ull},       {2, 0, 3, 1000, 0x3bcbad61aa40dc15ull},
    {2, 0, 3, 1000000, 0x454c52129a5b2f25ull}, {2, -7, 2, 1, 0x7db390143ce0fff1ull},
    {2, -7, 2, 1000, 0x0e60f54b51e85d8bull},   {2, -7, 2, 1000000, 0xdeb658537fd32440ull},
    {3, 1, 1, 1, 0xdc3f46e0afa339a4ull},       {3, 1, 1, 1000, 0xbfe2e832a660b3cbull},
    {3, 1, 1, 1000000, 0x470fb7dd3cb95f3dull}, {3, 5, 5, 1, 0x3eea1598e1ccd906ull},
    {3, 5, 5, 1000, 0xbeaf23afcae98b84ull},    {3, 5, 5, 1000000, 0x653e78a532cd2819ull},
    {3, 0, 3, 1, 0xdc3f46e0afa339a4ull},       {3, 0, 3, 1000, 0x3bcbad61aa40dc15ull},
    {3, 0, 3, 1000000, 0x454c52129a5b2f25ull}, {3, -7, 2, 1, 0x7db390143ce0fff1ull},
    {3, -7, 2, 1000, 0x1b518d086546d2d7ull},   {3, -7, 2, 1000000, 0x43ee5414d47fd664ull},
    {3, 40, 40, 1, 0xccb4e0b1fd8e9ca5ull},     {3, 40, 40, 1000, 0x908b6a5fc4f1eb1dull},
    {3, 40, 40, 20000, 0xbe3e1f26a3335608ull}, {3, 40, 40, 1000000, 0x9c9baa40cbccf525ull},
    {3, 9, -30, 1000, 0xc44e34cfee5f672aull},  {3, 9, -30, 20000, 0x493106a7c01e367cull},
    {4, 1, 1, 1, 0xdc3f46e0afa339a4ull},       {4, 1, 1, 1000, 0xbfe2e832a660b3cbull},
    {4, 1, 1, 1000000, 0x470fb7dd3cb95f3dull}, {4, 5, 5, 1, 0x3eea1598e1ccd906ull},
    {4, 5, 5, 1000, 0x86265efe5f2d825eull},    {4, 5, 5, 1000000, 0x8a91c5e804a2843cull},
    {4, 0, 3, 1, 0xdc3f46e0afa339a4ull},       {4, 0, 3, 1000, 0x3bcbad61aa40dc15ull},
    {4, 0, 3, 1000000, 0x454c52129a5b2f25ull}, {4, -7, 2, 1, 0x7db390143ce0fff1ull},
    {4, -7, 2, 1000, 0xbbc6abc61077c6e8ull},   {4, -7, 2, 1000000, 0xad2941c7aa1f1ffaull},
    {4, 40, 40, 1, 0xccebf02502394125ull},     {4, 40, 40, 1000, 0x25047af835d5b5caull},
    {4, 40, 40, 20000, 0x498e5c14ede85e43ull}, {4, 40, 40, 1000000, 0x9c9baa40cbccf525ull},
};

TEST(GoldenReference, WalksTheDocumentedFirstSteps) {
    Reference::Walk w;
    std::vector<Reference::Visit> visits;
    Reference::run(w, 0, 1, 1, 4, &visits);
    const Reference::Visit pset[] = {{160, 100, 1}, {160, 100, 2}, {160, 101, 1}, {159, 102, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(visits[i].x, pset[i].x) << i;
        EXPECT_EQ(visits[i].y, pset[i].y) << i;
        EXPECT_EQ(visits[i].colour, pset[i].colour) << i;
    }
    EXPECT_EQ(w.pixels[100 * 320 + 160], 2);

    Reference::Walk scaled;
    visits.clear();
    Reference::run(scaled, 1, 5, 5, 4, &visits);
    const Reference::Visit five[] = {{162, 100, 1}, {163, 98, 1}, {161, 101, 1}, {156, 104, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(visits[i].x, five[i].x) << i;
        EXPECT_EQ(visits[i].y, five[i].y) << i;
    }

    // The generator's first two values, as states.
    Reference::Walk fresh;
    Reference::next_unit(fresh);
    EXPECT_EQ(fresh.state, 0xB49EC3u);
    Reference::next_unit(fresh);
    EXPECT_EQ(fresh.state, 0x888E7Au);
}

// The pinned values are the reference's: checked on every run for the short walks; the long ones
// take a while in a sanitizer build, run them with --gtest_also_run_disabled_tests.
void expect_reference_hashes(long max_steps) {
    for (const Golden& g : GOLDEN) {
        if (g.steps > max_steps) continue;
        Reference::Walk w;
        Reference::run(w, g.type, g.x_multiplier, g.y_multiplier, g.steps);
        EXPECT_EQ(Reference::hash(w), g.hash) << describe(g);
    }
}

TEST(GoldenReference, ShortWalksGiveThePinnedHashes) {
    expect_reference_hashes(1000);
}

TEST(GoldenReference, DISABLED_LongWalksGiveThePinnedHashes) {
    expect_reference_hashes(1000000);
}

TEST(GoldenPainter, PaintsThePinnedPictures) {
    for (const Golden& g : GOLDEN) {
        const uint64_t hash =
            painter_hash(g.type, g.x_multiplier, g.y_multiplier, static_cast<uint64_t>(g.steps));
        if (hash == g.hash) continue;
        ADD_FAILURE() << describe(g) << ": the painter's picture hashes to " << std::hex << hash
                      << ", pinned " << g.hash << std::dec << "\n"
                      << write_failure_pictures(g);
    }
}

// Surfaces of other sizes and other start states: the painter on the sized surface against the
// reference walk on the same surface, pixel for pixel. The tiny and the flat surfaces wrap at
// almost every step of the scaled types; 320 x 200 on the sized surface must be the classic one's
// picture.
struct SizedCase {
    int width, height, type, x_multiplier, y_multiplier;
    uint32_t start;
    long steps;
};

const SizedCase SIZED[] = {
    {17, 16, 0, 1, 1, 0x50000, 20000},     {17, 16, 2, 5, 3, 12345, 3000},
    {17, 16, 3, 9, -4, 0, 3000},           {321, 200, 1, 5, 5, 0x50000, 200000},
    {321, 200, 4, 40, 40, 1, 3000},        {321, 200, 2, -7, 2, 0xABCDEF, 20000},
    {1000, 33, 3, 7, -2, 16777215, 20000}, {1000, 33, 4, 300, 9, 99, 2000},
    {1000, 33, 0, 1, 1, 8388608, 100000},  {320, 200, 2, 5, 5, 0x50000, 100000},
    {320, 200, 4, -7, 2, 0x50000, 100000},
};

std::string describe(const SizedCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " type " +
           std::to_string(c.type) + " (" + std::to_string(c.x_multiplier) + ", " +
           std::to_string(c.y_multiplier) + ") from " + std::to_string(c.start) + ", " +
           std::to_string(c.steps) + " steps";
}

void paint_sized(const SizedCase& c) {
    IndexedScreen::set_sized_graphics_mode(static_cast<int16_t>(c.width),
                                           static_cast<int16_t>(c.height));
    UnitRandom::state = c.start;
    ScriptedKeys::reset();
    ScriptedKeys::key_after(static_cast<uint64_t>(c.steps));
    PlotSettings settings;
    settings.picture_type = static_cast<int16_t>(c.type);
    settings.x_multiplier = static_cast<int16_t>(c.x_multiplier);
    settings.y_multiplier = static_cast<int16_t>(c.y_multiplier);
    RandomWalker::paint(settings);
}

TEST(GoldenSized, PaintsTheReferenceWalkOnEverySizeFromEveryState) {
    for (const SizedCase& c : SIZED) {
        Reference::Walk expected = Reference::on_surface(c.width, c.height, c.start);
        Reference::run(expected, c.type, c.x_multiplier, c.y_multiplier, c.steps);
        ASSERT_EQ(expected.overflow_step, 0) << describe(c);
        if (c.type != 0) {
            EXPECT_GT(expected.wraps, 0) << describe(c);
        }
        paint_sized(c);
        const std::vector<uint8_t> actual(
            Machine::sized_surface.pixels,
            Machine::sized_surface.pixels +
                static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
        ASSERT_EQ(actual.size(), expected.pixels.size()) << describe(c);
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            if (actual[i] != expected.pixels[i] && differing++ == 0) first = i;
        EXPECT_EQ(differing, 0u) << describe(c) << ": first difference at ("
                                 << first % static_cast<size_t>(c.width) << ", "
                                 << first / static_cast<size_t>(c.width) << ")";
    }
    // The sized surface at 320 x 200 paints the classic picture of the pinned hashes.
    paint_sized({320, 200, 2, 5, 5, UnitRandom::START_STATE, 1000});
    EXPECT_EQ(Reference::fnv1a(Machine::sized_surface.pixels, 64000), 0x8e32214cd303b1baull);
    IndexedScreen::set_graphics_mode();
    EXPECT_FALSE(IndexedScreen::sized_surface_in_use());
}

// A wider surface reaches the 16-bit limit with smaller multipliers: from column 999, 32000
// pixels to the right is beyond 32767, which no column of the classic surface can reach. The
// step that overflows is the reference's.
TEST(GoldenSizedDeathTest, OverflowsAtTheReferencesStep) {
    const SizedCase c{1000, 33, 1, 32000, 1, 0x50000, 100000};
    Reference::Walk expected = Reference::on_surface(c.width, c.height, c.start);
    Reference::run(expected, c.type, c.x_multiplier, c.y_multiplier, c.steps);
    ASSERT_GT(expected.overflow_step, 0);
    Reference::Walk classic;
    Reference::run(classic, c.type, c.x_multiplier, c.y_multiplier, c.steps);
    EXPECT_EQ(classic.overflow_step, 0);
    EXPECT_EXIT(
        {
            BatchFailure::select("painter");
            paint_sized(c);
        },
        testing::ExitedWithCode(1),
        testing::HasSubstr("step " + std::to_string(expected.overflow_step) + "\n"));
}

}  // namespace
