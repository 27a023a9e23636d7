/*
 * Checks how a tone turns a picture's pixel counts per index into 256 palette entries, and how a
 * palette is turned. A table of cases feeds one loop, which builds the counts, asks for the
 * entries and compares the listed ones. The second test uses a grey palette to see where each
 * colour came from.
 */
#include "colourmap/tone_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ToneMap::Tone;

struct ToneCase {
    const char* what;
    Tone tone;
    // Indices subscript 256-element arrays directly, so they must stay within 0..255. Those left
    // out count zero pixels, and a repeated one would overwrite the earlier count.
    std::vector<std::pair<int, uint64_t>> histogram;  // index, pixels
    // Only these entries are compared exactly; the others are held just to the rising order.
    std::vector<std::pair<int, int>> expected;        // index, entry
};

// A small picture of known counts: 4 pixels of ground, then 4 of index 10, 6 of 20 and 2 of 30.
// Stretch spreads 10..30 over 1..255; equalize by the painted pixels up to each index, from
// index 10's own 4 of the 12: 20 takes 1 + round(254 x 6 / 8) = 1 + 191 (190.5, halves up).
TEST(ToneMap, EntriesFollowTheDocumentedRules) {
    const std::vector<std::pair<int, uint64_t>> fixture = {{0, 4}, {10, 4}, {20, 6}, {30, 2}};
    const ToneCase cases[] = {
        {"classic keeps every index",
         Tone::CLASSIC,
         fixture,
         {{0, 0}, {10, 10}, {20, 20}, {255, 255}}},
        {"stretch",
         Tone::STRETCH,
         fixture,
         {{0, 0},
          {1, 1},
          {9, 1},
          {10, 1},
          {15, 1 + 64},
          {20, 128},
          {30, 255},
          {31, 255},
          {255, 255}}},
        {"equalize",
         Tone::EQUALIZE,
         fixture,
         {{0, 0}, {5, 1}, {10, 1}, {11, 1}, {19, 1}, {20, 192}, {29, 192}, {30, 255}, {255, 255}}},
        {"equalize ignores the ground's share",
         Tone::EQUALIZE,
         {{0, 1000000}, {1, 1}, {2, 1}, {3, 2}},
         {{0, 0}, {1, 1}, {2, 1 + 85}, {3, 255}}},
        {"one painted index: nothing to spread",
         Tone::EQUALIZE,
         {{0, 5}, {7, 9}},
         {{0, 0}, {7, 7}, {200, 200}}},
        {"blank picture", Tone::STRETCH, {{0, 64000}}, {{0, 0}, {1, 1}, {255, 255}}},
        {"a full range stays as it is under stretch",
         Tone::STRETCH,
         {{1, 1}, {255, 1}},
         {{1, 1}, {2, 2}, {128, 128}, {255, 255}}},
    };
    for (const ToneCase& c : cases) {
        // Zeroed because a histogram names only the indices that have pixels.
        uint64_t counts[256] = {};
        for (const auto& [index, pixels] : c.histogram) counts[index] = pixels;
        uint8_t entries[256];
        ToneMap::entries_of(c.tone, counts, entries);
        for (const auto& [index, entry] : c.expected)
            EXPECT_EQ(entries[index], entry) << c.what << ", index " << index;
        // Covers the unlisted indices too, so a dip between two expected entries still fails.
        for (int index = 1; index < 256; ++index)
            EXPECT_LE(entries[index - 1], entries[index]) << c.what << ": entries never fall";
    }
}

TEST(ToneMap, TurnedPaletteKeepsTheGroundAndWrapsAround) {
    uint8_t colours[256][3], turned[256][3];
    for (int k = 0; k < 256; ++k)
        colours[k][0] = colours[k][1] = colours[k][2] = static_cast<uint8_t>(k);
    // Past the ground, entry k takes colour (k + 8) mod 256: 1 takes 9, and 255 takes 263 - 256 =
    // 7. Entry 0 keeps 0 instead of taking 8.
    ToneMap::turned_palette(colours, 8, turned);
    EXPECT_EQ(turned[0][0], 0);
    EXPECT_EQ(turned[1][0], 9);
    EXPECT_EQ(turned[247][1], 255);
    EXPECT_EQ(turned[248][2], 0);  // entry 256 is entry 0's colour
    EXPECT_EQ(turned[255][0], 7);
}

}  // namespace
