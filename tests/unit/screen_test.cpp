/*
 * Checks the drawing calls of IndexedScreen by comparing what they leave in Machine::video.pixels
 * with pixel sets worked out independently. Lines are held against a plain integer form of the
 * quarter-pixel rule and against hand-written lists, boxes against simple loops over their edges
 * or area. The video state is shared by all tests and set_graphics_mode clears it, so a check that
 * reads the whole surface has to start from that call and draw in a nonzero colour. The last two
 * tests cover palette entries and the calls that must end the process with an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "render/batch_failure.h"
#include "screen/indexed_screen.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

// The pixels that hold a nonzero index.
PixelSet painted() {
    // Index 0 counts as unpainted, so a pixel drawn in colour 0 would not show up here.
    PixelSet pixels;
    for (int y = 0; y < IndexedScreen::SURFACE_HEIGHT; ++y)
        for (int x = 0; x < IndexedScreen::SURFACE_WIDTH; ++x)
            if (Machine::video.pixels[y * IndexedScreen::SURFACE_WIDTH + x] != 0)
                pixels.insert({x, y});
    return pixels;
}

bool on_surface(const Pixel& p) {
    return p.first >= 0 && p.first < 320 && p.second >= 0 && p.second < 200;
}

// Every pixel of the whole line by the quarter-pixel rule written out plainly, handed to `pixel`.
template <typename PixelFunction>
void for_each_rule_pixel(int x1, int y1, int x2, int y2, PixelFunction pixel) {
    // Going from left to right makes both orders of the ends give the same pixels: the rule is not
    // symmetric, since it rounds away from the starting end at a quarter.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // 64 bits, because ends anywhere in the int16_t range give spans up to 65535, and 4 * i * dy
    // can then reach about 17 thousand million.
    const int64_t dx = x2 - x1, dy = std::abs(y2 - y1), s = y2 >= y1 ? 1 : -1;
    if (dy < dx) {
        // The quotient is i * dy / dx + 3/4 rounded down, so y steps as soon as the exact line is
        // a quarter of a pixel past the last row. For (0,0) to (4,1), i = 1 gives (4 + 12) / 16 =
        // 1, hence (1,1). The sign is applied after the division, so truncation works alike for
        // rising and falling lines.
        for (int64_t i = 0; i <= dx; ++i)
            pixel(static_cast<int>(x1 + i),
                  static_cast<int>(y1 + s * ((4 * i * dy + 3 * dx) / (4 * dx))));
    } else if (dy == 0) {
        // Here dy >= dx, so dy == 0 means both ends are the same point; the branch below would
        // divide by zero.
        pixel(x1, y1);
    } else {
        // Steep lines and exact diagonals take one pixel per row, with the same rule applied to x.
        // A vertical line has dx = 0, and 3 * dy / (4 * dy) is 0, so x stays put.
        for (int64_t j = 0; j <= dy; ++j)
            pixel(static_cast<int>(x1 + (4 * j * dx + 3 * dy) / (4 * dy)),
                  static_cast<int>(y1 + s * j));
    }
}

// The rule's pixels of the whole line, or only those on the surface.
PixelSet line_pixels(int x1, int y1, int x2, int y2, bool only_on_surface) {
    PixelSet pixels;
    for_each_rule_pixel(x1, y1, x2, y2, [&](int x, int y) { pixels.insert({x, y}); });
    // Filtering comes after the whole line is worked out, so the steps on the surface are those of
    // the unclipped line.
    if (only_on_surface) std::erase_if(pixels, [](const Pixel& p) { return !on_surface(p); });
    return pixels;
}

// Clears the surface first, so the result holds this line's pixels alone. The ends must fit in
// int16_t.
PixelSet drawn_line(int x1, int y1, int x2, int y2) {
    IndexedScreen::set_graphics_mode();
    IndexedScreen::draw_line(static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                             static_cast<int16_t>(x2), static_cast<int16_t>(y2), 7);
    return painted();
}

// A small deterministic source of coordinates for the property checks.
uint32_t next_test_value(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of a generator modulo a power of two repeat after short cycles, so the lowest
    // eight are dropped.
    return seed >> 8;
}

// Both ends are included: -400 to 700 gives a remainder modulo 1101, from 0 to 1100, added to
// -400. hi must not be below lo.
int in_range(uint32_t& seed, int lo, int hi) {
    return lo + static_cast<int>(next_test_value(seed) % static_cast<uint32_t>(hi - lo + 1));
}

TEST(IndexedScreen, GraphicsModeStartsClearedAndReadsMinusOneOffTheSurface) {
    IndexedScreen::set_graphics_mode();
    // Dirties the surface so that the next call has something to clear; an array that merely
    // started at zero would prove nothing.
    std::fill(std::begin(Machine::video.pixels), std::end(Machine::video.pixels), uint8_t{9});
    IndexedScreen::set_graphics_mode();
    EXPECT_TRUE(Machine::video.graphics);
    EXPECT_TRUE(painted().empty());

    // Without a bounds check some of these would land on another row: (320, 0) has the offset of
    // (0, 1), and (-1, 5) that of (319, 4). The empty surface afterwards shows that they do not.
    const Pixel off[] = {{320, 0}, {-1, 5}, {0, 200}, {-32768, 32767}, {319, -1}};
    for (const Pixel& p : off) {
        const auto x = static_cast<int16_t>(p.first), y = static_cast<int16_t>(p.second);
        IndexedScreen::plot(x, y, 5);
        EXPECT_EQ(IndexedScreen::read_pixel(x, y), -1) << p.first << "," << p.second;
    }
    EXPECT_TRUE(painted().empty());

    const Pixel corners[] = {{0, 0}, {319, 0}, {0, 199}, {319, 199}};
    // The colours 250 to 253 do not fit in a signed byte, so reading them back also shows that
    // high indices come out positive and distinct from -1.
    int16_t colour = 250;
    for (const Pixel& p : corners) {
        const auto x = static_cast<int16_t>(p.first), y = static_cast<int16_t>(p.second);
        IndexedScreen::plot(x, y, colour);
        EXPECT_EQ(IndexedScreen::read_pixel(x, y), colour);
        ++colour;
    }
    EXPECT_EQ(painted().size(), 4u);
}

TEST(IndexedScreen, LinesFollowTheQuarterPixelRule) {
    struct Case {
        int x1, y1, x2, y2;
        PixelSet pixels;
    };
    // The lists are written by hand and do not go through for_each_rule_pixel. In (0,0) to (8,2)
    // the exact height at x = 5 is 1.25, a quarter past row 1, so the pixel is already on row 2.
    const Case cases[] = {
        {0, 0, 4, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {0, 0, 8, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}}},
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {0, 0, 1, 4, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {10, 5, 2, 7, {{2, 7}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 5}, {8, 5}, {9, 5}, {10, 5}}},
        {5, 5, 5, 5, {{5, 5}}},
        {7, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
        {1, 1, 0, 0, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn_line(c.x1, c.y1, c.x2, c.y2), c.pixels)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        EXPECT_EQ(drawn_line(c.x2, c.y2, c.x1, c.y1), c.pixels)
            << c.x2 << "," << c.y2 << " to " << c.x1 << "," << c.y1;
    }
}

// A line that fits on the surface, drawn from the corner that leaves room for (dx, dy).
struct SweptLine {
    int x1, y1, x2, y2;
};

// A negative span starts from the far edge, so the other end stays on the surface: (-3, 2) gives
// 319,0 to 316,2. The spans must be at most the width or height less one.
SweptLine swept_line(int dx, int dy, bool reversed) {
    const int x1 = dx >= 0 ? 0 : IndexedScreen::SURFACE_WIDTH - 1;
    const int y1 = dy >= 0 ? 0 : IndexedScreen::SURFACE_HEIGHT - 1;
    if (reversed) return {x1 + dx, y1 + dy, x1, y1};
    return {x1, y1, x1 + dx, y1 + dy};
}

// Unlike drawn_line, this leaves the surface as it is; the sweep clears pixels itself.
void draw(const SweptLine& line, int16_t colour) {
    IndexedScreen::draw_line(static_cast<int16_t>(line.x1), static_cast<int16_t>(line.y1),
                             static_cast<int16_t>(line.x2), static_cast<int16_t>(line.y2), colour);
}

std::string describe(const SweptLine& line) {
    return std::to_string(line.x1) + "," + std::to_string(line.y1) + " to " +
           std::to_string(line.x2) + "," + std::to_string(line.y2);
}

// Every line that fits on the surface, each (dx, dy) from -319 to 319 and -199 to 199, both ways
// round, against the rule written out pixel by pixel. Each line's pixels of the rule must hold
// its colour; they are cleared again, so that a pixel the line drew beyond the rule stays, and is
// found once all lines of that dx are drawn.
TEST(IndexedScreen, EveryLineOnTheSurfaceMatchesTheRuleEitherWayRound) {
    constexpr int W = IndexedScreen::SURFACE_WIDTH, H = IndexedScreen::SURFACE_HEIGHT;
    // No bounds check: it relies on the swept lines, and so their rule pixels, staying on the
    // surface.
    auto at = [](int x, int y) -> uint8_t& { return Machine::video.pixels[y * W + x]; };
    auto blank = [] {
        return std::all_of(std::begin(Machine::video.pixels), std::end(Machine::video.pixels),
                           [](uint8_t index) { return index == 0; });
    };
    IndexedScreen::set_graphics_mode();
    int failures = 0;
    // Stops after the dx in which the failures reach five, so a broken rule does not run through
    // all of the half million lines.
    for (int dx = -(W - 1); dx <= W - 1 && failures < 5; ++dx) {
        for (int dy = -(H - 1); dy <= H - 1; ++dy) {
            for (const bool reversed : {false, true}) {
                const SweptLine line = swept_line(dx, dy, reversed);
                draw(line, 7);
                bool missed = false;
                // One pass both checks and clears, which avoids scanning the whole surface for
                // each line.
                for_each_rule_pixel(line.x1, line.y1, line.x2, line.y2, [&](int x, int y) {
                    missed |= at(x, y) != 7;
                    at(x, y) = 0;
                });
                // Failures go on being counted after the fifth, but only the first five are
                // printed.
                if (missed && ++failures <= 5)
                    ADD_FAILURE() << describe(line) << " misses pixels of the rule";
            }
        }
        if (blank()) continue;
        // Some line of this dx drew beyond the rule: find the first.
        for (int dy = -(H - 1); dy <= H - 1; ++dy)
            for (const bool reversed : {false, true}) {
                const SweptLine line = swept_line(dx, dy, reversed);
                // Starting each line from a clear surface means that whatever is left after
                // clearing the rule's pixels was drawn by this line.
                IndexedScreen::set_graphics_mode();
                draw(line, 7);
                for_each_rule_pixel(line.x1, line.y1, line.x2, line.y2,
                                    [&](int x, int y) { at(x, y) = 0; });
                if (!blank() && ++failures <= 5)
                    ADD_FAILURE() << describe(line) << " draws pixels beyond the rule";
            }
        // Removes the stray pixels, which would otherwise make the next dx look faulty too.
        IndexedScreen::set_graphics_mode();
    }
    EXPECT_EQ(failures, 0);
}

TEST(IndexedScreen, ClippedLinesWriteTheWholeLinesPixelsThatAreOnTheSurface) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // These include lines crossing the whole surface with both ends outside, lines and points
    // wholly outside, lines touching one corner pixel, and ends at the int16_t limits. A clipped
    // line must enter where the whole line would: 310,-3 to 340,40 reaches row 0 at j = 3, where x
    // is 310 + (360 + 129) / 172 = 312.
    const Case fixed[] = {
        {-10, 100, 400, 100},    {160, -50, 160, 300},    {-40, -30, 500, 260},
        {-5, 210, 330, -12},     {-300, 5, -1, 6},        {320, 0, 900, 199},
        {-32768, 0, 32767, 199}, {0, -32768, 319, 32767}, {-1, -1, 0, 0},
        {-3, 7, -3, 7},          {330, 250, 330, 250},    {5, 200, 5, 200},
        {319, 199, 320, 200},    {-100, 150, 50, 260},    {310, -3, 340, 40},
    };
    auto check = [](const Case& c) {
        const PixelSet expected = line_pixels(c.x1, c.y1, c.x2, c.y2, true);
        EXPECT_EQ(drawn_line(c.x1, c.y1, c.x2, c.y2), expected)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        EXPECT_EQ(drawn_line(c.x2, c.y2, c.x1, c.y1), expected)
            << c.x2 << "," << c.y2 << " to " << c.x1 << "," << c.y1;
    };
    for (const Case& c : fixed) check(c);
    // The fixed seed repeats the same 600 lines on every run, and a braced list evaluates its
    // calls from left to right, so the order of the coordinates is fixed too.
    uint32_t seed = 7;
    for (int n = 0; n < 600; ++n)
        check({in_range(seed, -400, 700), in_range(seed, -300, 500), in_range(seed, -400, 700),
               in_range(seed, -300, 500)});
}

// The set absorbs pixels shared by two edges, so corners, flat boxes and single points need no
// special case.
PixelSet outline(int x1, int y1, int x2, int y2) {
    PixelSet pixels;
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
        pixels.insert({x, y1});
        pixels.insert({x, y2});
    }
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
        pixels.insert({x1, y});
        pixels.insert({x2, y});
    }
    // Edges off the surface vanish and are not moved to its border: (-5,-5) to (4,4) keeps only
    // the parts of its right and bottom edges, nine pixels.
    std::erase_if(pixels, [](const Pixel& p) { return !on_surface(p); });
    return pixels;
}

PixelSet filled(int x1, int y1, int x2, int y2) {
    PixelSet pixels;
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
            if (on_surface({x, y})) pixels.insert({x, y});
    return pixels;
}

TEST(IndexedScreen, BoxesCoverTheSamePixelsForAnyOppositeCorners) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // The last three rows: boxes on the surface on each side of the widths where rows change how
    // they are written (3/4, 8/9, 16/17, 63/64), of eight rows high, and with one and two rows
    // between the top and the bottom.
    const Case cases[] = {
        {10, 10, 12, 12},   {5, 5, 5, 5},         {3, 8, 20, 8},      {40, 2, 40, 30},
        {0, 0, 319, 199},   {30, 40, 31, 41},     {-5, -5, 4, 4},     {310, 190, 330, 210},
        {-20, 50, 400, 60}, {100, -30, 120, 250}, {-10, -10, -1, -1}, {50, 20, 60, 21},
        {70, 90, 72, 97},   {70, 90, 73, 98},     {70, 90, 77, 99},   {70, 90, 78, 91},
        {70, 90, 85, 96},   {70, 90, 86, 97},     {70, 90, 132, 92},  {70, 90, 133, 130},
        {70, 90, 80, 92},   {70, 90, 80, 93},     {0, 0, 1, 199},
    };
    for (const Case& c : cases) {
        // The expected sets are worked out once, from the corners as listed, and then have to hold
        // for all four namings.
        const PixelSet box = outline(c.x1, c.y1, c.x2, c.y2);
        const PixelSet full = filled(c.x1, c.y1, c.x2, c.y2);
        // The four ways of naming a box by two opposite corners, in both orders.
        const Case corners[] = {{c.x1, c.y1, c.x2, c.y2},
                                {c.x2, c.y2, c.x1, c.y1},
                                {c.x1, c.y2, c.x2, c.y1},
                                {c.x2, c.y1, c.x1, c.y2}};
        for (const Case& k : corners) {
            const auto x1 = static_cast<int16_t>(k.x1), y1 = static_cast<int16_t>(k.y1);
            const auto x2 = static_cast<int16_t>(k.x2), y2 = static_cast<int16_t>(k.y2);
            IndexedScreen::set_graphics_mode();
            IndexedScreen::draw_box(x1, y1, x2, y2, 3);
            EXPECT_EQ(painted(), box) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
            // The painter's outlines of tall boxes: the same pixels.
            IndexedScreen::set_graphics_mode();
            IndexedScreen::draw_box_in_graphics<IndexedScreen::ClassicSurface, true>(x1, y1, x2, y2,
                                                                                     3);
            EXPECT_EQ(painted(), box)
                << "tall " << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
            // Cleared again, because an outline left from before would hide edge pixels that the
            // fill missed.
            IndexedScreen::set_graphics_mode();
            IndexedScreen::fill_box(x1, y1, x2, y2, 3);
            EXPECT_EQ(painted(), full) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
        }
    }

    // The outline around (11, 11) leaves the centre as it was; the filled box writes it.
    IndexedScreen::set_graphics_mode();
    IndexedScreen::plot(11, 11, 99);
    IndexedScreen::draw_box(10, 10, 12, 12, 4);
    EXPECT_EQ(IndexedScreen::read_pixel(11, 11), 99);
    // Eight pixels of the outline and the centre plotted before it.
    EXPECT_EQ(painted().size(), 9u);
    IndexedScreen::fill_box(12, 12, 10, 10, 4);
    EXPECT_EQ(IndexedScreen::read_pixel(11, 11), 4);
}

TEST(IndexedScreen, PaletteEntriesTakeSixBitComponents) {
    IndexedScreen::set_graphics_mode();
    // The counter is compared with its value here, so the test does not depend on earlier palette
    // changes.
    const uint32_t before = Machine::video.palette_changes;
    // One byte per component, green in the middle: 4144959 is 63 * 65536 + 63 * 256 + 63.
    IndexedScreen::set_palette_entry(200, 4144959);
    EXPECT_THAT(Machine::video.palette[200], testing::ElementsAre(63, 63, 63));
    IndexedScreen::set_palette_entry(7, 328453);  // red 5, green 3, blue 5
    EXPECT_THAT(Machine::video.palette[7], testing::ElementsAre(5, 3, 5));
    EXPECT_EQ(Machine::video.palette_changes, before + 2);
    // A colour of -1 leaves the entry alone and is not counted as a change.
    IndexedScreen::set_palette_entry(7, -1);
    EXPECT_THAT(Machine::video.palette[7], testing::ElementsAre(5, 3, 5));
    EXPECT_EQ(Machine::video.palette_changes, before + 2);
}

TEST(IndexedScreenDeathTest, RefusesComponentsAbove63AndDrawingOnTheTextScreen) {
    IndexedScreen::set_graphics_mode();
    // 64 is the first refused value, tried in each of the three bytes. 1 << 24 has all three
    // components at zero but a bit above them, and -2 shows that -1 is the exception among
    // negative values, not the rule.
    const PackedColour refused[] = {64, 64 << 8, 64 << 16, 128, 1 << 24, -2};
    for (PackedColour colour : refused) {
        // The statement runs in a child process, so the failure mode selected there does not reach
        // the other tests. The text is looked for in the child's standard error.
        EXPECT_EXIT(
            {
                BatchFailure::select("screen");
                IndexedScreen::set_palette_entry(1, colour);
            },
            testing::ExitedWithCode(1), testing::HasSubstr("Illegal function call"))
            << colour;
    }

    // Set outside the death statements, so each child below begins on the text screen.
    IndexedScreen::set_text_mode();
    auto in_text_mode = [](void (*draw)()) {
        EXPECT_EXIT(
            {
                BatchFailure::select("screen");
                draw();
            },
            testing::ExitedWithCode(1), testing::HasSubstr("Illegal function call"));
    };
    in_text_mode([] { IndexedScreen::plot(1, 1, 1); });
    in_text_mode([] { static_cast<void>(IndexedScreen::read_pixel(1, 1)); });
    in_text_mode([] { IndexedScreen::draw_line(1, 1, 5, 5, 1); });
    in_text_mode([] { IndexedScreen::draw_box(1, 1, 5, 5, 1); });
    in_text_mode([] { IndexedScreen::fill_box(1, 1, 5, 5, 1); });
    // Puts the shared video state back in graphics mode for whatever runs next.
    IndexedScreen::set_graphics_mode();
}

}  // namespace
