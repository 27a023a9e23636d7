// The colour maps of morvik-render beyond the classic two: the maps computed from formulas and
// GIMP palette files stretched to 256 entries.
#include <gtest/gtest.h>

#include <string>

#include "colourmap/colour_map_choice.h"
#include "colourmap/formula_maps.h"
#include "colourmap/gimp_palette.h"
#include "machine/video.h"
#include "rgb.h"
#include "screen/indexed_screen.h"

namespace {

Rgb entry(const uint8_t colours[256][3], int k) {
    return rgb_of(colours[k]);
}

TEST(FormulaMaps, EveryMapRunsFromBlackToWhite) {
    for (const char* name : {"cubehelix", "fire", "ice"}) {
        uint8_t colours[256][3];
        ASSERT_TRUE(FormulaMaps::colours_named(name, colours)) << name;
        EXPECT_EQ(entry(colours, 0), (Rgb{0, 0, 0})) << name;
        EXPECT_EQ(entry(colours, 255), (Rgb{255, 255, 255})) << name;
    }
    uint8_t unused[256][3];
    EXPECT_FALSE(FormulaMaps::colours_named("Fire", unused));
    EXPECT_FALSE(FormulaMaps::colours_named("gamma", unused));
}

// Fire passes through pure red and yellow, ice through pure blue and cyan, a third of the way
// apart; cubehelix's brightness never falls, which is what makes it read as a ramp.
TEST(FormulaMaps, EachHasItsShape) {
    uint8_t fire[256][3], ice[256][3], helix[256][3];
    FormulaMaps::colours_named("fire", fire);
    FormulaMaps::colours_named("ice", ice);
    FormulaMaps::colours_named("cubehelix", helix);
    EXPECT_EQ(entry(fire, 85), (Rgb{255, 0, 0}));
    EXPECT_EQ(entry(fire, 170), (Rgb{255, 255, 0}));
    EXPECT_EQ(entry(ice, 85), (Rgb{0, 0, 255}));
    EXPECT_EQ(entry(ice, 170), (Rgb{0, 255, 255}));
    double brightness = 0;
    bool tinted = false;
    for (int k = 0; k < 256; ++k) {
        const Rgb c = entry(helix, k);
        const double now = 0.30 * c.red + 0.59 * c.green + 0.11 * c.blue;
        EXPECT_GE(now + 1.0, brightness) << k;  // within the rounding of one component
        brightness = now;
        tinted |= c.red != c.green || c.green != c.blue;
    }
    EXPECT_TRUE(tinted);
}

// The fixture's four colours, each a quarter of the indices; header, comment and name lines,
// tabs and a carriage return are passed over.
TEST(GimpPalette, StretchesTheColoursToEqualRuns) {
    const char* text =
        "GIMP Palette\nName: Four seasons\nColumns: 4\n# spring, summer, autumn, winter\n"
        " 34 139  34\tspring\n255 215   0\tsummer\r\n205  92  12 autumn\n230 240 250\n";
    uint8_t colours[256][3];
    std::string problem;
    ASSERT_TRUE(GimpPalette::read(text, colours, problem)) << problem;
    const Rgb seasons[] = {{34, 139, 34}, {255, 215, 0}, {205, 92, 12}, {230, 240, 250}};
    for (int k = 0; k < 256; ++k) EXPECT_EQ(entry(colours, k), seasons[k / 64]) << k;

    // Three colours do not divide 256: runs of 86, 85 and 85, the first colour at index 0.
    ASSERT_TRUE(GimpPalette::read("GIMP Palette\n1 1 1\n2 2 2\n3 3 3", colours, problem));
    EXPECT_EQ(entry(colours, 85), (Rgb{1, 1, 1}));
    EXPECT_EQ(entry(colours, 86), (Rgb{2, 2, 2}));
    EXPECT_EQ(entry(colours, 171), (Rgb{3, 3, 3}));
    EXPECT_EQ(entry(colours, 255), (Rgb{3, 3, 3}));

    // One colour paints everything, background included.
    ASSERT_TRUE(GimpPalette::read("GIMP Palette\n9 8 7 only\n", colours, problem));
    EXPECT_EQ(entry(colours, 0), (Rgb{9, 8, 7}));
    EXPECT_EQ(entry(colours, 255), (Rgb{9, 8, 7}));
}

TEST(GimpPalette, AMalformedFileNamesItsLine) {
    struct Case {
        const char* text;
        const char* problem_start;
    };
    const Case cases[] = {
        {"", "line 1: "},
        {"JASC-PAL\n0100\n", "line 1: "},
        {"GIMP Palette\n0 0 0\n256 0 0\n", "line 3: "},
        {"GIMP Palette\n0 0\n", "line 2: "},
        {"GIMP Palette\n0 0 -1\n", "line 2: "},
        {"GIMP Palette\n0 0 1x\n", "line 2: "},
        {"GIMP Palette\nName: x\n\n# only comments\n", "line 4: "},
        {"GIMP Palette\n1 2 3\nred 0 0\n", "line 3: "},
    };
    for (const Case& c : cases) {
        uint8_t colours[256][3];
        std::string problem;
        EXPECT_FALSE(GimpPalette::read(c.text, colours, problem)) << c.text;
        EXPECT_EQ(problem.rfind(c.problem_start, 0), 0u) << c.text << " -> " << problem;
    }
}

// The classic maps install through their own operations; own colours as the nearest 6-bit
// components, and the files get the 8-bit colours unchanged.
TEST(ColourMapChoice, OwnColoursInstallAsTheNearest6BitComponents) {
    ColourMapChoice::ColourMap map;
    map.kind = ColourMapChoice::ColourMap::OWN_COLOURS;
    for (int k = 0; k < 256; ++k) {
        map.own[k][0] = static_cast<uint8_t>(k);
        map.own[k][1] = static_cast<uint8_t>(255 - k);
        map.own[k][2] = 2;
    }
    IndexedScreen::set_graphics_mode();
    ColourMapChoice::install_palette(map);
    const uint8_t* first = Machine::video.palette[0];
    const uint8_t* last = Machine::video.palette[255];
    EXPECT_EQ((Rgb{first[0], first[1], first[2]}), (Rgb{0, 63, 0}));
    EXPECT_EQ((Rgb{last[0], last[1], last[2]}), (Rgb{63, 0, 0}));
    EXPECT_EQ(Machine::video.palette[130][0], 32);  // 130 x 63 / 255 = 32.1
    uint8_t files[256][3];
    ColourMapChoice::colours_8bit(map, files);
    EXPECT_EQ(entry(files, 77), (Rgb{77, 178, 2}));

    map.kind = ColourMapChoice::ColourMap::LINEAR;
    ColourMapChoice::colours_8bit(map, files);
    EXPECT_EQ(entry(files, 7), (Rgb{7, 7, 7}));
    ColourMapChoice::install_palette(map);
    EXPECT_EQ(Machine::video.palette[7][0], 1);
    Machine::video.graphics = false;
}

}  // namespace
