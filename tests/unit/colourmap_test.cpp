/*
 * Checks two 256-entry colour maps in two respects: what installing them leaves in the shared
 * palette in Machine::video, and what their 8-bit lookup gives for an index. The gamma map is
 * compared with a table parsed from text and with a square root curve, the linear one with the
 * quarter of each index. Tests that install a map first fill the palette with a foreign colour and
 * note the change counter, so that both skipped entries and surplus writes show. The lookup tests
 * need no such preparation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "colourmap/gamma_map.h"
#include "colourmap/linear_gray_map.h"
#include "rgb.h"
#include "screen/indexed_screen.h"

namespace {

// Reads the palette as it stands at the call, so the result depends on the last install or
// scribble.
Rgb palette_entry(int k) {
    return rgb_of(Machine::video.palette[k]);
}

// The outputs start at -1, which no table entry can give, so a lookup that leaves them alone is
// told apart from one that returns black.
Rgb gamma_lookup(int16_t index) {
    int16_t r = -1, g = -1, b = -1;
    GammaMap::lookup_8bit(index, r, g, b);
    return {r, g, b};
}

// Starts from -1 for the same reason as gamma_lookup.
Rgb linear_lookup(int16_t index) {
    int16_t r = -1, g = -1, b = -1;
    LinearGrayMap::lookup_8bit(index, r, g, b);
    return {r, g, b};
}

// The gamma map's whole table as it was designed, eight entries a row after the index of the
// row's first one, each entry red green blue. Written out apart from the source's array, so that
// a changed entry on either side fails.
const char* const GAMMA_ROWS[] = {
    "  0: 0 0 0 | 5 3 5 | 6 5 7 | 6 7 8 | 8 8 7 | 8 9 10 | 11 9 9 | 9 11 11",
    "  8: 11 11 12 | 11 12 13 | 12 13 11 | 13 13 14 | 15 13 13 | 13 15 13 | 16 14 15 | 16 15 15",
    " 16: 16 16 14 | 16 16 18 | 18 16 17 | 18 17 16 | 19 17 17 | 18 18 19 | 18 19 17 | 19 19 18",
    " 24: 18 20 19 | 21 19 20 | 20 20 21 | 20 21 19 | 21 21 20 | 21 21 23 | 23 21 21 | 22 22 22",
    " 32: 21 23 22 | 22 23 23 | 23 23 23 | 22 24 23 | 23 24 24 | 24 24 24 | 23 25 24 | 26 24 24",
    " 40: 25 25 25 | 25 25 27 | 25 26 25 | 26 26 25 | 27 26 25 | 26 27 25 | 27 27 25 | 27 27 28",
    " 48: 28 27 27 | 29 27 27 | 28 28 27 | 27 29 27 | 28 29 27 | 30 28 29 | 29 29 29 | 29 29 31",
    " 56: 30 29 31 | 30 30 28 | 30 30 30 | 31 30 30 | 31 30 32 | 30 31 32 | 31 31 32 | 32 31 31",
    " 64: 32 31 33 | 31 32 33 | 32 32 32 | 31 33 32 | 33 32 34 | 33 33 31 | 33 33 33 | 33 33 35",
    " 72: 33 34 32 | 33 34 34 | 34 34 33 | 33 35 33 | 33 35 35 | 36 34 34 | 36 34 36 | 35 35 36",
    " 80: 34 36 35 | 36 35 37 | 37 35 36 | 36 36 35 | 35 37 35 | 35 37 37 | 36 37 36 | 37 37 35",
    " 88: 37 37 37 | 37 37 39 | 38 37 38 | 39 37 37 | 39 37 39 | 38 38 38 | 38 38 40 | 38 39 37",
    " 96: 40 38 38 | 40 38 40 | 39 39 39 | 39 39 41 | 39 40 38 | 41 39 39 | 41 39 41 | 40 40 40",
    "104: 40 40 42 | 41 40 41 | 42 40 40 | 40 41 42 | 41 41 41 | 42 41 40 | 40 42 42 | 41 42 41",
    "112: 42 42 40 | 42 42 41 | 42 42 43 | 43 42 42 | 42 43 41 | 42 43 43 | 44 42 44 | 43 43 43",
    "120: 43 43 45 | 42 44 44 | 43 44 43 | 44 44 42 | 44 44 43 | 44 44 45 | 43 45 44 | 44 45 43",
    "128: 46 44 44 | 44 45 46 | 45 45 45 | 44 46 44 | 46 45 45 | 45 46 44 | 45 46 46 | 47 45 47",
    "136: 46 46 46 | 45 47 45 | 47 46 46 | 47 46 48 | 46 47 47 | 48 46 48 | 47 47 47 | 46 48 46",
    "144: 48 47 47 | 48 47 49 | 47 48 48 | 49 47 49 | 48 48 48 | 47 49 47 | 49 48 48 | 48 49 47",
    "152: 50 48 48 | 48 49 50 | 49 49 49 | 49 49 50 | 48 50 49 | 50 49 50 | 49 50 49 | 51 49 50",
    "160: 50 50 49 | 50 50 51 | 50 50 52 | 49 51 51 | 51 50 52 | 50 51 51 | 52 50 52 | 51 51 51",
    "168: 51 51 52 | 50 52 51 | 52 51 52 | 51 52 51 | 53 51 52 | 52 52 51 | 52 52 52 | 53 52 51",
    "176: 53 52 52 | 52 53 51 | 54 52 52 | 53 53 51 | 53 53 52 | 53 53 54 | 53 53 55 | 52 54 54",
    "184: 54 53 55 | 53 54 54 | 53 54 55 | 54 54 54 | 54 54 55 | 54 54 56 | 53 55 55 | 55 54 56",
    "192: 54 55 55 | 54 55 56 | 55 55 55 | 55 55 56 | 55 55 57 | 54 56 56 | 56 55 57 | 55 56 56",
    "200: 56 56 54 | 56 56 55 | 56 56 57 | 56 56 58 | 57 56 56 | 56 57 55 | 58 56 56 | 57 57 55",
    "208: 57 57 56 | 57 57 57 | 56 58 56 | 58 57 57 | 58 57 58 | 57 58 57 | 59 57 58 | 59 57 59",
    "216: 58 58 58 | 58 58 59 | 58 58 60 | 57 59 59 | 59 58 60 | 60 58 58 | 59 59 57 | 59 59 58",
    "224: 59 59 59 | 58 60 58 | 60 59 59 | 60 59 60 | 59 60 59 | 59 60 60 | 61 59 61 | 60 60 60",
    "232: 60 60 61 | 60 60 62 | 61 60 60 | 60 61 59 | 62 60 60 | 62 60 61 | 61 61 60 | 61 61 61",
    "240: 61 61 62 | 61 61 63 | 60 62 62 | 61 62 60 | 63 61 61 | 62 62 60 | 62 62 61 | 62 62 62",
    "248: 62 62 63 | 61 63 62 | 61 63 63 | 62 63 61 | 62 63 62 | 63 63 61 | 63 63 62 | 63 63 63",
};

// Parses the rows in order into one flat list, so that an entry's position is its palette index. A
// malformed row is reported with its text and parsing goes on; EXPECT is used because ASSERT
// cannot return from a function that has a result.
std::vector<Rgb> designed_gamma_table() {
    std::vector<Rgb> table;
    for (const char* row : GAMMA_ROWS) {
        std::istringstream in(row);
        int first = -1;
        char colon = 0;
        in >> first >> colon;
        // The label must equal the number of entries gathered so far: the third row has to say 16
        // after two rows of eight. A missing, repeated or swapped row fails here.
        EXPECT_EQ(first, static_cast<int>(table.size())) << row;
        EXPECT_EQ(colon, ':') << row;
        for (int j = 0; j < 8; ++j) {
            Rgb entry{};
            char bar = '|';
            in >> entry.red >> entry.green >> entry.blue;
            // The eighth entry has no bar after it, so bar keeps its initial value and the check
            // below passes for it too.
            if (j < 7) in >> bar;
            EXPECT_TRUE(in && bar == '|') << row;
            table.push_back(entry);
        }
        // Only the end of the text is asked for, not success: reading the last number has already
        // reached the end, and skipping blanks after that may set the fail state.
        EXPECT_TRUE((in >> std::ws).eof()) << row;
    }
    return table;
}

// Fills the palette with a colour that neither map uses, so that an entry left unset shows.
void scribble_palette() {
    // 99 lies above 63, the highest component in either map, so it can never pass for an installed
    // value.
    for (auto& entry : Machine::video.palette) entry[0] = entry[1] = entry[2] = 99;
}

}  // namespace

// Tests the source's array by its shape alone, without the written-out rows. Each component stays
// near 63 * sqrt(k / 255), and the small differences between components are the tint.
TEST(GammaMap, TableHasTheShapeOfATintedGammaRamp) {
    int exact_grays = 0;
    for (int k = 0; k < 256; ++k) {
        const uint8_t* e = GammaMap::GAMMA_TABLE[k];
        // For k = 128 the curve gives 44.6, rounded to 45; the entry 46 44 44 is within 1 of it.
        const long curve = std::lround(63.0 * std::sqrt(k / 255.0));
        EXPECT_LE(std::labs(e[0] - curve), 1) << "red of " << k;
        EXPECT_LE(std::labs(e[1] - curve), 1) << "green of " << k;
        // Blue may stray further than red and green: entry 41 is 25 25 27 where the curve gives
        // 25.
        EXPECT_LE(std::labs(e[2] - curve), 2) << "blue of " << k;
        const int lo = std::min({e[0], e[1], e[2]}), hi = std::max({e[0], e[1], e[2]});
        EXPECT_LE(hi - lo, 2) << "entry " << k;
        if (lo == hi) ++exact_grays;
    }
    // Pins how many entries have three equal components, which the tolerances above would let
    // drift.
    EXPECT_EQ(exact_grays, 31);
}

TEST(GammaMap, InstallsEveryEntryOfTheDesignedTableAndLooksUpFourTimesIt) {
    const std::vector<Rgb> table = designed_gamma_table();
    // Stops the test here on a wrong size, since the loop below indexes the table up to 255.
    ASSERT_EQ(table.size(), 256u);
    scribble_palette();
    const uint32_t changes_before = Machine::video.palette_changes;
    GammaMap::install_palette();
    // The counter is compared as a difference because earlier tests may have raised it; 256 means
    // one change for each entry.
    EXPECT_EQ(Machine::video.palette_changes - changes_before, 256u);

    for (int16_t k = 0; k < 256; ++k) {
        const Rgb& designed = table[k];
        EXPECT_EQ(palette_entry(k), designed) << "palette entry " << k;
        // The lookup scales the 0 to 63 components by four, so white comes out as 252 and not 255.
        EXPECT_EQ(gamma_lookup(k), (Rgb{4 * designed.red, 4 * designed.green, 4 * designed.blue}))
            << "lookup of " << k;
    }
}

// Literal results, independent of the parsed rows: entry 1 is 5 3 5, which gives 20 12 20. Both
// indices just outside the table are tried as well.
TEST(GammaMap, LookupOfQuotedIndices) {
    struct Case {
        int16_t index;
        Rgb expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},
        {1, {20, 12, 20}},
        {2, {24, 20, 28}},
        {128, {184, 176, 176}},
        {255, {252, 252, 252}},
        // Outside the table the outputs keep what the caller had in them.
        {-1, {-1, -1, -1}},
        {256, {-1, -1, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(gamma_lookup(c.index), c.expected) << c.index;
}

TEST(LinearGrayMap, FourIndicesShareEachGrayLevel) {
    scribble_palette();
    const uint32_t changes_before = Machine::video.palette_changes;
    LinearGrayMap::install_palette();
    EXPECT_EQ(Machine::video.palette_changes - changes_before, 256u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(palette_entry(k), (Rgb{0, 0, 0})) << k;
    EXPECT_EQ(palette_entry(4), (Rgb{1, 1, 1}));
    EXPECT_EQ(palette_entry(7), (Rgb{1, 1, 1}));
    EXPECT_EQ(palette_entry(127), (Rgb{31, 31, 31}));
    for (int k = 252; k < 256; ++k) EXPECT_EQ(palette_entry(k), (Rgb{63, 63, 63})) << k;
    // Integer division gives the level: 4 to 7 share level 1, and 252 to 255 share 63.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(palette_entry(k).red, k / 4) << k;
}

// Unlike the gamma lookup, this one does not go by the palette's level: index 7 gives 7, although
// its palette entry is 1 and four times that would be 4.
TEST(LinearGrayMap, LookupKeepsTheIndexItself) {
    EXPECT_EQ(linear_lookup(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(linear_lookup(3), (Rgb{3, 3, 3}));
    EXPECT_EQ(linear_lookup(7), (Rgb{7, 7, 7}));
    EXPECT_EQ(linear_lookup(200), (Rgb{200, 200, 200}));
    EXPECT_EQ(linear_lookup(255), (Rgb{255, 255, 255}));
}
