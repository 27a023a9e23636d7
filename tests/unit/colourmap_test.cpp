#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "colourmap/gamma_map.h"
#include "colourmap/linear_gray_map.h"
#include "screen/indexed_screen.h"

namespace {

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << c.red << ", " << c.green << ", " << c.blue << ')';
}

Rgb palette_entry(int k) {
    const uint8_t* e = Machine::video.palette[k];
    return {e[0], e[1], e[2]};
}

Rgb gamma_lookup(int16_t index) {
    int16_t r = -1, g = -1, b = -1;
    GammaMap::lookup_8bit(index, r, g, b);
    return {r, g, b};
}

Rgb linear_lookup(int16_t index) {
    int16_t r = -1, g = -1, b = -1;
    LinearGrayMap::lookup_8bit(index, r, g, b);
    return {r, g, b};
}

// Fills the palette with a colour that neither map uses, so that an entry left unset shows.
void scribble_palette() {
    for (auto& entry : Machine::video.palette) entry[0] = entry[1] = entry[2] = 99;
}

}  // namespace

TEST(GammaMap, TableHasTheShapeOfATintedGammaRamp) {
    int exact_grays = 0;
    for (int k = 0; k < 256; ++k) {
        const uint8_t* e = GammaMap::GAMMA_TABLE[k];
        const long curve = std::lround(63.0 * std::sqrt(k / 255.0));
        EXPECT_LE(std::labs(e[0] - curve), 1) << "red of " << k;
        EXPECT_LE(std::labs(e[1] - curve), 1) << "green of " << k;
        EXPECT_LE(std::labs(e[2] - curve), 2) << "blue of " << k;
        const int lo = std::min({e[0], e[1], e[2]}), hi = std::max({e[0], e[1], e[2]});
        EXPECT_LE(hi - lo, 2) << "entry " << k;
        if (lo == hi) ++exact_grays;
    }
    EXPECT_EQ(exact_grays, 31);
}

TEST(GammaMap, InstallsEveryEntryAndLooksUpFourTimesIt) {
    scribble_palette();
    const uint32_t changes_before = Machine::video.palette_changes;
    GammaMap::install_palette();
    EXPECT_EQ(Machine::video.palette_changes - changes_before, 256u);

    EXPECT_EQ(palette_entry(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(palette_entry(1), (Rgb{5, 3, 5}));
    EXPECT_EQ(palette_entry(31), (Rgb{22, 22, 22}));
    EXPECT_EQ(palette_entry(255), (Rgb{63, 63, 63}));
    for (int16_t k = 0; k < 256; ++k) {
        const Rgb shown = palette_entry(k);
        EXPECT_EQ(gamma_lookup(k), (Rgb{4 * shown.red, 4 * shown.green, 4 * shown.blue}))
            << "index " << k;
    }
}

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
    for (int k = 0; k < 256; ++k) EXPECT_EQ(palette_entry(k).red, k / 4) << k;
}

TEST(LinearGrayMap, LookupKeepsTheIndexItself) {
    EXPECT_EQ(linear_lookup(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(linear_lookup(3), (Rgb{3, 3, 3}));
    EXPECT_EQ(linear_lookup(7), (Rgb{7, 7, 7}));
    EXPECT_EQ(linear_lookup(200), (Rgb{200, 200, 200}));
    EXPECT_EQ(linear_lookup(255), (Rgb{255, 255, 255}));
}
