#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "colourmap/colour_map_choice.h"
#include "colourmap/gamma_map.h"
#include "console/text_console.h"
#include "machine/video.h"
#include "screen/indexed_screen.h"
#include "targa/targa_writer.h"
#include "work_directory.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

constexpr uint8_t HEADER[TargaWriter::HEADER_BYTES] = {0, 0, 2, 0,    0, 0,    0, 0,    0,
                                                       0, 0, 0, 0x40, 1, 0xC8, 0, 0x18, 0};

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint8_t byte_at(const std::string& file, size_t offset) {
    return static_cast<uint8_t>(file.at(offset));
}

// Where the blue byte of screen pixel (x, y) lies in the file.
size_t offset_of(int x, int y) {
    return 18 + 960 * static_cast<size_t>(199 - y) + 3 * x;
}

// A picture in which every pixel of a row differs from its neighbours and every row from the
// rows next to it, shown as if painted.
uint8_t painted_index(int x, int y) {
    return static_cast<uint8_t>(x * 7 + y * 13 + 1);
}

void show_painted_picture() {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) Machine::video.pixels[y * 320 + x] = painted_index(x, y);
    Machine::video.graphics = true;
}

// Saving works in a fresh current directory of its own.
class TargaSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work_.enter("morvik-targa");
        TextConsole::clear();
        show_painted_picture();
    }
    void TearDown() override {
        Machine::video.graphics = false;
        work_.leave_and_remove();
    }
    WorkDirectory work_;
};

}  // namespace

// The batch renderer's file: the header, then the rows through the selected map, no mark.
TEST_F(TargaSaveTest, WriteFileHoldsTheHeaderAndRowsThroughTheSelectedMap) {
    const int xs[] = {0, 1, 2, 318, 319};
    const uint8_t indices[] = {2, 255, 0, 200, 3};
    for (int k = 0; k < 5; ++k) Machine::video.pixels[199 * 320 + xs[k]] = indices[k];
    uint8_t gamma_colours[256][3], linear_colours[256][3];
    ColourMapChoice::colours_8bit(true, gamma_colours);
    ColourMapChoice::colours_8bit(false, linear_colours);
    TargaWriter::write_file("G.TGA", gamma_colours);
    TargaWriter::write_file("L.TGA", linear_colours);
    const std::string gamma = read_whole("G.TGA"), linear = read_whole("L.TGA");
    ASSERT_EQ(gamma.size(), static_cast<size_t>(TargaWriter::FILE_BYTES));
    ASSERT_EQ(linear.size(), static_cast<size_t>(TargaWriter::FILE_BYTES));
    EXPECT_EQ(gamma.substr(0, 18), std::string(std::begin(HEADER), std::end(HEADER)));
    struct Case {
        int x;
        uint8_t gamma[3], linear[3];  // blue, green, red
    };
    const Case cases[] = {
        {0, {28, 20, 24}, {2, 2, 2}},
        {1, {252, 252, 252}, {255, 255, 255}},
        {2, {0, 0, 0}, {0, 0, 0}},
        {318, {4 * 54, 4 * 56, 4 * 56}, {200, 200, 200}},
        {319, {4 * 8, 4 * 7, 4 * 6}, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(byte_at(gamma, offset_of(c.x, 199) + i), c.gamma[i]) << "x " << c.x;
            EXPECT_EQ(byte_at(linear, offset_of(c.x, 199) + i), c.linear[i]) << "x " << c.x;
        }
    }
    // No progress mark: column 0 of the top row keeps its painted colour.
    EXPECT_EQ(Machine::video.pixels[0], painted_index(0, 0));
    EXPECT_TRUE(Machine::video.graphics);
}

TEST_F(TargaSaveTest, WritesTheWholeScreenBottomRowFirstAndReportsTheName) {
    TargaWriter::save_screen("PIC", false);
    const std::string file = read_whole("PIC.TGA");
    ASSERT_EQ(file.size(), 192018u);
    EXPECT_EQ(file.substr(0, 18), std::string(std::begin(HEADER), std::end(HEADER)));
    // Under the linear map each byte of a pixel is its index, so every place is checked.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(byte_at(file, offset_of(x, y) + i), painted_index(x, y))
                    << "pixel " << x << "," << y;
    EXPECT_EQ(byte_at(file, 18), painted_index(0, 199));
    EXPECT_EQ(byte_at(file, 192015), painted_index(319, 0));

    // The screen has the white mark up column 0; the rest is as painted.
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(Machine::video.pixels[y * 320], 255) << "row " << y;
        EXPECT_EQ(Machine::video.pixels[y * 320 + 1], painted_index(1, y));
    }
    EXPECT_FALSE(Machine::video.graphics);
    EXPECT_EQ(TextConsole::row_text(1), "Saved file as PIC.TGA");
    EXPECT_EQ(TextConsole::screen().row, 2);
}

TEST_F(TargaSaveTest, GammaMapColoursAndNoOldTailOverALongerFile) {
    std::ofstream("PIC.TGA", std::ios::binary) << std::string(300000, 'x');
    Machine::video.pixels[199 * 320] = 2;  // bottom-left
    Machine::video.pixels[319] = 255;      // top-right
    // Blanks around the name are trimmed.
    TargaWriter::save_screen(" PIC ", true);
    const std::string file = read_whole("PIC.TGA");
    ASSERT_EQ(file.size(), 192018u);
    EXPECT_EQ(file.substr(18, 3), "\x1C\x14\x18");  // 28 20 24
    EXPECT_EQ(file.substr(192015, 3), "\xFC\xFC\xFC");
    const uint8_t* entry = GammaMap::GAMMA_TABLE[painted_index(5, 7)];
    EXPECT_EQ(byte_at(file, offset_of(5, 7)), 4 * entry[2]);
    EXPECT_EQ(byte_at(file, offset_of(5, 7) + 1), 4 * entry[1]);
    EXPECT_EQ(byte_at(file, offset_of(5, 7) + 2), 4 * entry[0]);
    EXPECT_EQ(TextConsole::row_text(1), "Saved file as PIC.TGA");
}
