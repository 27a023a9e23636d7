#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "base/round_to_int.h"
#include "console/poll_key.h"
#include "host_headless/scripted_keys.h"
#include "machine/keyboard.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"
#include "render/batch_failure.h"
#include "screen/indexed_screen.h"
#include "scripted_paint.h"

namespace {

using Pixel = std::pair<int, int>;

// The multiplier's inverse modulo 2^24 (it is odd), by Newton's iteration.
constexpr uint32_t inverse_multiplier() {
    uint32_t inverse = UnitRandom::MULTIPLIER;
    for (int i = 0; i < 5; ++i) inverse *= 2u - UnitRandom::MULTIPLIER * inverse;
    return inverse & UnitRandom::STATE_MASK;
}

// Puts the generator just before `state`, so that the next draw returns it.
void next_draw_is(uint32_t state) {
    UnitRandom::state =
        ((state - UnitRandom::INCREMENT) * inverse_multiplier()) & UnitRandom::STATE_MASK;
}

uint32_t after(uint32_t state) {
    return (state * UnitRandom::MULTIPLIER + UnitRandom::INCREMENT) & UnitRandom::STATE_MASK;
}

// The generator state whose step value 2u - 1 is `step` (a multiple of 2^-23).
uint32_t state_for_step(double step) {
    return static_cast<uint32_t>(std::ldexp(step + 1.0, 23));
}

std::set<Pixel> painted() {
    std::set<Pixel> pixels;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (Machine::video.pixels[y * 320 + x] != 0) pixels.insert({x, y});
    return pixels;
}

int pixel(int x, int y) {
    return Machine::video.pixels[y * 320 + x];
}

TEST(UnitRandom, DrawsTheDocumentedSequenceAndReturnsToItsStartAfter2To24Draws) {
    UnitRandom::state = UnitRandom::START_STATE;
    EXPECT_EQ(UnitRandom::next_unit(), 11837123.0f / 16777216.0f);
    EXPECT_EQ(UnitRandom::state, 0xB49EC3u);
    EXPECT_EQ(UnitRandom::next_unit(), 8949370.0f / 16777216.0f);
    EXPECT_EQ(UnitRandom::state, 0x888E7Au);

    // Every state once per cycle; the first value comes round again.
    UnitRandom::state = UnitRandom::START_STATE;
    uint32_t smallest = UINT32_MAX, largest = 0;
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        const uint32_t s = UnitRandom::next_state();
        smallest = std::min(smallest, s);
        largest = std::max(largest, s);
        if (i + 1 < (1u << 24)) {
            ASSERT_NE(s, UnitRandom::START_STATE) << i;
        }
    }
    EXPECT_EQ(UnitRandom::state, UnitRandom::START_STATE);
    EXPECT_EQ(smallest, 0u);
    EXPECT_EQ(largest, 0xFFFFFFu);
    EXPECT_EQ(UnitRandom::next_unit(), 11837123.0f / 16777216.0f);
}

TEST(UnitRandom, APairOfDrawsIsTwoSingleDraws) {
    uint32_t single = 0x123456;
    UnitRandom::state = single;
    for (int i = 0; i < 100000; ++i) {
        const UnitRandom::StatePair pair = UnitRandom::next_state_pair();
        single = after(single);
        ASSERT_EQ(pair.first, single);
        single = after(single);
        ASSERT_EQ(pair.second, single);
        ASSERT_EQ(UnitRandom::state, single);
    }
}

TEST(RoundToInt, RoundsHalfToEven) {
    const std::pair<double, int> cases[] = {
        {0.5, 0},          {1.5, 2},         {2.5, 2},           {-0.5, 0},        {-2.5, -2},
        {160.5, 160},      {161.5, 162},     {319.5, 320},       {-1.5, -2},       {0.49999999, 0},
        {-0.50000001, -1}, {32767.4, 32767}, {-32768.5, -32768}, {32766.5, 32766},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(round_to_int(value), expected) << value;
}

TEST(RoundToIntDeathTest, OverflowsOutside16Bits) {
    const double refused[] = {32767.5, -32768.6, 40000.0,
                              -1e300,  9.3e18,   std::numeric_limits<double>::quiet_NaN()};
    for (double value : refused) {
        EXPECT_EXIT(
            {
                BatchFailure::select("painter");
                static_cast<void>(round_to_int(value));
            },
            testing::ExitedWithCode(1), testing::HasSubstr("Overflow"))
            << value;
    }
}

// The painter's integer arithmetic against the plain double sum and round_to_int.
TEST(RandomWalker, RoundedSumEqualsRoundingTheDoubleSum) {
    auto check = [](int32_t position, int32_t multiplier, uint32_t state) {
        const int32_t units = RandomWalker::step_units(state);
        const float step = 2.0f * (static_cast<float>(state) / 16777216.0f) - 1.0f;
        const double sum = position + multiplier * static_cast<double>(step);
        const double nearest = std::nearbyint(sum);
        if (nearest > 32767.0 || nearest < -32768.0) {
            // round_to_int overflows there; the painter must see the value as beyond 16 bits.
            ASSERT_TRUE(beyond_16_bits(RandomWalker::rounded_sum(position, multiplier, units)))
                << position << " + " << multiplier << " * " << step;
            return;
        }
        ASSERT_EQ(RandomWalker::rounded_sum(position, multiplier, units), round_to_int(sum))
            << position << " + " << multiplier << " * " << step;
    };
    for (uint32_t state = 0; state < (1u << 24); ++state) {
        check(0, 1, state);
        check(1, 1, state);
    }
    const int32_t multipliers[] = {1, -1, 2, 3, 5, -7, 40, 319, 321, -32768, 32767, 32448};
    for (int32_t m : multipliers) {
        // The states whose product with m ends in exactly a half, and their neighbours.
        std::vector<uint32_t> near_ties;
        for (uint32_t state = 0; state < (1u << 24); ++state) {
            const int64_t product = int64_t{m} * RandomWalker::step_units(state);
            if ((product & ((int64_t{1} << 23) - 1)) == (int64_t{1} << 22))
                for (uint32_t near : {state - 1, state, state + 1})
                    near_ties.push_back(near & UnitRandom::STATE_MASK);
        }
        ASSERT_FALSE(near_ties.empty()) << m;
        for (int32_t position : {0, 1, 159, 160, 198, 199, 318, 319}) {
            for (uint32_t state = 0; state < (1u << 24); state += 4099) check(position, m, state);
            for (uint32_t state : near_ties) check(position, m, state);
        }
    }
}

TEST(RandomWalker, FirstStepsLandWhereDocumented) {
    UnitRandom::state = UnitRandom::START_STATE;
    paint_steps(ORIGINAL_PSET, 9, -9, 2);
    EXPECT_EQ(painted(), (std::set<Pixel>{{160, 100}}));
    EXPECT_EQ(pixel(160, 100), 2);

    UnitRandom::state = UnitRandom::START_STATE;
    paint_steps(ORIGINAL_PSET, 1, 1, 4);
    EXPECT_EQ(painted(), (std::set<Pixel>{{160, 100}, {160, 101}, {159, 102}}));
    EXPECT_EQ(pixel(160, 101), 1);
    EXPECT_EQ(pixel(159, 102), 1);

    UnitRandom::state = UnitRandom::START_STATE;
    paint_steps(PSET_SCALED, 5, 5, 4);
    EXPECT_EQ(painted(), (std::set<Pixel>{{162, 100}, {163, 98}, {161, 101}, {156, 104}}));

    // A multiplier of 0 pins that coordinate.
    UnitRandom::state = UnitRandom::START_STATE;
    paint_steps(PSET_SCALED, 0, 3, 5000);
    for (const Pixel& p : painted()) ASSERT_EQ(p.first, 160) << p.second;
}

// Sums that end exactly halfway round to the even neighbour; the edge rules see the result.
TEST(RandomWalker, HalfwayStepsGoToTheEvenNeighbour) {
    struct Case {
        bool vertical;
        int multiplier;
        double step;
        int expected;  // coordinate after the first step from (160, 100)
    };
    const Case cases[] = {
        {false, 1, 0.5, 160},    // 160.5
        {false, 3, 0.5, 162},    // 161.5
        {false, 321, -0.5, 0},   // -0.5: no wrap
        {false, 319, 0.5, 0},    // 319.5 gives 320, which wraps to 0
        {false, 1, -0.5, 160},   // 159.5
        {true, 1, 0.5, 100},     // 100.5
        {true, 3, -0.5, 98},     // 98.5
        {true, 201, -0.5, 0},    // -0.5
        {true, 199, 0.5, 0},     // 199.5 gives 200, which wraps to 0
        {true, 203, -0.5, 199},  // -1.5 gives -2, which wraps to 199
    };
    for (const Case& c : cases) {
        const uint32_t wanted = state_for_step(c.step);
        if (c.vertical) {
            // The vertical value is the second draw of the step.
            next_draw_is(((wanted - UnitRandom::INCREMENT) * inverse_multiplier()) &
                         UnitRandom::STATE_MASK);
            paint_steps(PSET_SCALED, 0, c.multiplier, 1);
            EXPECT_EQ(painted(), (std::set<Pixel>{{160, c.expected}})) << c.multiplier;
        } else {
            next_draw_is(wanted);
            paint_steps(PSET_SCALED, c.multiplier, 0, 1);
            EXPECT_EQ(painted(), (std::set<Pixel>{{c.expected, 100}})) << c.multiplier;
        }
    }
}

// A step that wraps draws no line or box but still moves the point, and the next one starts on
// the opposite edge; the point types plot the wrapped position.
TEST(RandomWalker, WrappedStepsDrawNothingForLinesAndBoxes) {
    // A first step of about +0.9 * 200 from column 160 leaves the surface on the right; search
    // for one whose second step then stays on it.
    uint32_t first = state_for_step(0.9);
    int second_x = -1;
    for (;; ++first) {
        const uint32_t third = after(after(first));
        const double step = (static_cast<double>(third) - 8388608.0) / 8388608.0;
        second_x = round_to_int(200 * step);
        if (second_x >= 0 && second_x <= 319) break;
    }
    std::set<Pixel> row;
    for (int x = 0; x <= second_x; ++x) row.insert({x, 100});

    for (int type : {LINES_SCALED, EMPTY_BOXES, FILLED_BOXES}) {
        next_draw_is(first);
        paint_steps(type, 200, 0, 1);
        EXPECT_TRUE(painted().empty()) << type;
        next_draw_is(first);
        paint_steps(type, 200, 0, 2);
        EXPECT_EQ(painted(), row) << type;
    }
    next_draw_is(first);
    paint_steps(PSET_SCALED, 200, 0, 1);
    EXPECT_EQ(painted(), (std::set<Pixel>{{0, 100}}));
}

TEST(RandomWalker, ColoursSaturateAt255) {
    const std::pair<int, int> runs[] = {{0, 1}, {1, 5}, {2, 5}, {3, 40}, {4, 40}};
    for (const auto& [type, multiplier] : runs) {
        UnitRandom::state = UnitRandom::START_STATE;
        IndexedScreen::set_graphics_mode();
        std::fill(std::begin(Machine::video.pixels), std::end(Machine::video.pixels), uint8_t{255});
        ScriptedKeys::reset();
        ScriptedKeys::key_after(2000);
        PlotSettings settings;
        settings.picture_type = static_cast<int16_t>(type);
        settings.x_multiplier = settings.y_multiplier = static_cast<int16_t>(multiplier);
        RandomWalker::paint(settings);
        EXPECT_TRUE(std::all_of(std::begin(Machine::video.pixels), std::end(Machine::video.pixels),
                                [](uint8_t p) { return p == 255; }))
            << type;
    }
}

TEST(RandomWalker, AKeyAlreadyWaitingStillAllowsOneStep) {
    UnitRandom::state = UnitRandom::START_STATE;
    IndexedScreen::set_graphics_mode();
    ScriptedKeys::reset();
    ScriptedKeys::key_after(1);
    RandomWalker::paint(PlotSettings{});
    EXPECT_EQ(painted(), (std::set<Pixel>{{160, 100}}));
    EXPECT_EQ(UnitRandom::state, 0x888E7Au);  // two draws, one step
}

// The steps painted are the walk's own checks: neither the prompt's checks before it nor those
// after it count, so that the count shown repaints the same picture.
TEST(RandomWalker, StepsWalkedAreTheWalksChecksOnly) {
    ScriptedKeys::reset();
    ScriptedKeys::key_after(700);  // the start prompt's checks
    while (poll_key().empty()) continue;
    IndexedScreen::set_graphics_mode();
    ScriptedKeys::key_after(24961);
    RandomWalker::paint(PlotSettings{});
    EXPECT_EQ(Machine::steps_walked(), 24961u);
    ScriptedKeys::key_after(300);  // and the closing prompt's
    while (poll_key().empty()) continue;
    EXPECT_EQ(Machine::steps_walked(), 24961u);
}

TEST(RandomWalkerDeathTest, APositionBeyond16BitsOverflows) {
    // 160 + 32767 * (1 - 2^-23) rounds to 32927.
    EXPECT_EXIT(
        {
            BatchFailure::select("painter");
            next_draw_is(UnitRandom::STATE_MASK);
            paint_steps(PSET_SCALED, 32767, 1, 10);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Overflow"));
    // A large multiplier whose sum stays within 16 bits only wraps.
    next_draw_is(UnitRandom::STATE_MASK);
    paint_steps(PSET_SCALED, 32448, 0, 1);
    EXPECT_EQ(painted(), (std::set<Pixel>{{0, 100}}));
}

// The line after the report tells the step that left the range, the one that had not polled yet,
// as the batch renderer's line does; keyboard checks made before the walk do not count.
TEST(RandomWalkerDeathTest, TheOverflowLineNamesTheStep) {
    for (const char* batch : {"", "morvik-render"}) {
        EXPECT_EXIT(
            {
                if (*batch != '\0') BatchFailure::select(batch);
                UnitRandom::state = UnitRandom::START_STATE;
                IndexedScreen::set_graphics_mode();
                ScriptedKeys::reset();
                for (int check = 0; check < 5; ++check) (void)poll_key();
                PlotSettings settings;
                settings.picture_type = LINES_SCALED;
                settings.x_multiplier = 32767;
                settings.y_multiplier = 1;
                ScriptedKeys::key_after(100000);
                RandomWalker::paint(settings);
            },
            testing::ExitedWithCode(1),
            testing::EndsWith(*batch != '\0'
                                  ? "morvik-render: Overflow at step 677\n"
                                  : "morvik: the walk left the 16-bit range (-32768 to 32767) at "
                                    "step 677\n"));
    }
}

}  // namespace
