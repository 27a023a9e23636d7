#include "painter/walk_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/plot_settings.h"
#include "base/studio_settings.h"
#include "painter/pcg32.h"
#include "painter/random_walker.h"
#include "painter/unit_random.h"

namespace {

// The PCG paper's demonstration program prints these first outputs of pcg32 seeded with state
// 42 on stream 54.
TEST(Pcg32, FirstOutputsAreThePublishedOnesForSeed42Stream54) {
    Pcg32::Generator generator = Pcg32::seeded(42, 54);
    const uint32_t published[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                  0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (const uint32_t output : published) EXPECT_EQ(Pcg32::next_output(generator), output);
}

// The walk's draws are the outputs' top 24 bits, in order, from the start given to --start.
TEST(Pcg32, TheWalksDrawsAreTheTop24BitsOfEachOutput) {
    WalkGenerator::seed(WalkGeneratorKind::LONG, 42);
    const UnitRandom::StatePair first = Pcg32::next_draw_pair();
    const UnitRandom::StatePair second = Pcg32::next_draw_pair();
    EXPECT_EQ(first.first, 0xa15c02u);
    EXPECT_EQ(first.second, 0x7b47f4u);
    EXPECT_EQ(second.first, 0xba1d33u);
    EXPECT_EQ(second.second, 0x83d2f2u);
}

struct Position {
    int32_t x, y;
};

std::vector<Position> walk_of(WalkGeneratorKind generator, uint64_t start, uint64_t steps) {
    PlotSettings settings;
    // Points move at most one pixel a step, so that wrapping at an edge is arithmetic modulo
    // the surface's sides and a shifted walk stays a shifted walk across the edges.
    settings.picture_type = ORIGINAL_PSET;
    settings.generator = generator;
    WalkGenerator::seed(generator, start);
    std::vector<Position> positions;
    positions.reserve(steps);
    RandomWalker::follow_walk(
        settings, steps,
        [](int32_t x, int32_t y, void* out) {
            static_cast<std::vector<Position>*>(out)->push_back({x, y});
        },
        &positions);
    return positions;
}

// How many of the `checked` steps after the first period stand where the step a period earlier
// stood, moved by the one offset of the first of them (around the surface's edges).
uint64_t shifted_repeats(const std::vector<Position>& walk, uint64_t checked) {
    const uint64_t period = WalkGenerator::CLASSIC_PERIOD_STEPS;
    const int32_t dx = walk[period].x - walk[0].x, dy = walk[period].y - walk[0].y;
    uint64_t repeats = 0;
    for (uint64_t n = 0; n < checked; ++n) {
        const int32_t x = (walk[n].x + dx + 320) % 320, y = (walk[n].y + dy + 200) % 200;
        repeats += walk[n + period].x == x && walk[n + period].y == y;
    }
    return repeats;
}

// Past 2^23 steps the classic walk takes its first steps again, shifted by where the first period
// ended; the long one's walk goes on somewhere new.
TEST(WalkGenerator, OnlyTheClassicWalkRepeatsShiftedAfterItsPeriod) {
    constexpr uint64_t CHECKED = 100000;
    const uint64_t steps = WalkGenerator::CLASSIC_PERIOD_STEPS + CHECKED;
    EXPECT_EQ(shifted_repeats(walk_of(WalkGeneratorKind::CLASSIC, UnitRandom::START_STATE, steps),
                              CHECKED),
              CHECKED);
    EXPECT_LT(shifted_repeats(walk_of(WalkGeneratorKind::LONG, 0, steps), CHECKED), CHECKED / 100);
}

TEST(WalkGenerator, TheSameStartGivesTheSameWalkAndAnotherStartAnother) {
    const auto positions = [](uint64_t start) {
        const std::vector<Position> walk = walk_of(WalkGeneratorKind::LONG, start, 1000);
        std::vector<int32_t> flat;
        for (const Position& p : walk) flat.insert(flat.end(), {p.x, p.y});
        return flat;
    };
    EXPECT_EQ(positions(UINT64_MAX), positions(UINT64_MAX));
    EXPECT_NE(positions(0), positions(1));
}

TEST(WalkGenerator, NamesAndRangesOfStarts) {
    WalkGeneratorKind kind = WalkGeneratorKind::CLASSIC;
    EXPECT_TRUE(generator_named("long", kind));
    EXPECT_EQ(kind, WalkGeneratorKind::LONG);
    EXPECT_TRUE(generator_named("classic", kind));
    EXPECT_EQ(kind, WalkGeneratorKind::CLASSIC);
    EXPECT_FALSE(generator_named("Long", kind));
    EXPECT_EQ(WalkGenerator::highest_start(WalkGeneratorKind::CLASSIC), 16777215u);
    EXPECT_EQ(WalkGenerator::highest_start(WalkGeneratorKind::LONG), UINT64_MAX);
}

}  // namespace
