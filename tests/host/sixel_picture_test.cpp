// The picture in a sixel terminal, read back by a small decoder of the terminal's own: every
// pixel of the image holds exactly the colour of the surface pixel it shows, for a picture of
// many shades; a terminal with few colour registers gets close shades merged, never others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "machine/video.h"
#include "terminal_picture/terminal_picture.h"

namespace {

using TerminalPicture::Layout;
using TerminalPicture::Protocol;

struct Percent {
    int red = -1, green = -1, blue = -1;
    bool operator==(const Percent&) const = default;
    auto operator<=>(const Percent&) const = default;
};

// What a terminal shows of one sixel image (ESC P ... q ... ESC \): the colour of each pixel in
// percent, and the faults a terminal would show as wrong pixels.
struct Decoded {
    int width = 0, height = 0;
    std::vector<Percent> pixels;
    std::vector<int> times_drawn;
    std::set<int> registers_defined;
    bool well_formed = true;
};

int read_number(const std::string& bytes, size_t& at) {
    int number = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')
        number = number * 10 + (bytes[at++] - '0');
    return number;
}

Decoded decode_sixels(const std::string& bytes, size_t at) {
    Decoded image;
    // ESC P P1 ; P2 ; P3 q
    if (bytes.compare(at, 2, "\x1bP") != 0) return Decoded{0, 0, {}, {}, {}, false};
    at = bytes.find('q', at) + 1;
    if (bytes.compare(at, 1, "\"") == 0) {
        ++at;
        read_number(bytes, at);  // the pixel aspect: 1:1 here
        ++at;
        read_number(bytes, at);
        ++at;
        image.width = read_number(bytes, at);
        ++at;
        image.height = read_number(bytes, at);
    }
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, Percent{});
    image.times_drawn.assign(image.pixels.size(), 0);
    std::map<int, Percent> registers;
    Percent colour;
    int x = 0, band = 0;
    while (at < bytes.size() && bytes[at] != '\x1b') {
        const char c = bytes[at];
        int repeat = 1;
        if (c == '#') {
            ++at;
            const int reg = read_number(bytes, at);
            if (at < bytes.size() && bytes[at] == ';') {
                ++at;
                if (read_number(bytes, at) != 2) image.well_formed = false;  // RGB only
                Percent defined;
                ++at;
                defined.red = read_number(bytes, at);
                ++at;
                defined.green = read_number(bytes, at);
                ++at;
                defined.blue = read_number(bytes, at);
                registers[reg] = defined;
                image.registers_defined.insert(reg);
            } else {
                if (registers.count(reg) == 0) image.well_formed = false;
                colour = registers[reg];
            }
            continue;
        }
        if (c == '$' || c == '-') {
            x = 0;
            if (c == '-') band += 6;
            ++at;
            continue;
        }
        if (c == '!') {
            ++at;
            repeat = read_number(bytes, at);
        }
        const int sixel = bytes[at++] - '?';
        if (sixel < 0 || sixel > 63) {
            image.well_formed = false;
            continue;
        }
        for (int n = 0; n < repeat; ++n, ++x) {
            for (int bit = 0; bit < 6; ++bit) {
                if ((sixel >> bit & 1) == 0) continue;
                const int y = band + bit;
                if (x >= image.width || y >= image.height) {
                    image.well_formed = false;
                    continue;
                }
                const size_t i = static_cast<size_t>(y) * image.width + x;
                image.pixels[i] = colour;
                ++image.times_drawn[i];
            }
        }
    }
    if (bytes.compare(at, 2, "\x1b\\") != 0) image.well_formed = false;
    return image;
}

Percent percent_of(const uint8_t colour[3]) {
    const auto nearest = [](uint8_t c) { return static_cast<int>(std::lround(c * 100.0 / 63)); };
    return {nearest(colour[0]), nearest(colour[1]), nearest(colour[2])};
}

// 256 distinct colours, each index in small patches all over the surface: neighbours differ.
void paint_many_shades() {
    for (int i = 0; i < 256; ++i) {
        Machine::video.palette[i][0] = static_cast<uint8_t>(i & 63);
        Machine::video.palette[i][1] = static_cast<uint8_t>(i >> 2);
        Machine::video.palette[i][2] = static_cast<uint8_t>((i * 7 + 5) & 63);
    }
    for (int y = 0; y < Machine::SURFACE_HEIGHT; ++y)
        for (int x = 0; x < Machine::SURFACE_WIDTH; ++x)
            Machine::video.pixels[y * Machine::SURFACE_WIDTH + x] =
                static_cast<uint8_t>(x * 7 + y * 13 + (x * y) % 5 + (x / 40) * (y / 25));
}

// A terminal of 80 x 31 cells of 20 x 40 pixels: the picture is 1600 x 1200 pixels, each
// surface pixel a block of 5 x 6.
constexpr TerminalSize BLOCKS_OF_5_BY_6{80, 31, 1600, 1240};

Decoded sixel_frame(int registers) {
    const Layout layout = TerminalPicture::fit_picture(BLOCKS_OF_5_BY_6, Protocol::SIXEL);
    TerminalPicture::set_colour_registers(registers);
    std::string frame;
    TerminalPicture::encode_frame(Protocol::SIXEL, layout, BLOCKS_OF_5_BY_6.rows, 0, true, frame);
    TerminalPicture::reset_frames();
    TerminalPicture::set_colour_registers(0);
    const size_t image = frame.find("\x1b[1;1H\x1bP");
    EXPECT_NE(image, std::string::npos);
    return decode_sixels(frame, image + 6);
}

TEST(SixelPicture, EveryPixelHoldsExactlyItsPaletteColour) {
    paint_many_shades();
    const Decoded image = sixel_frame(0);
    ASSERT_TRUE(image.well_formed);
    ASSERT_EQ(image.width, 1600);
    ASSERT_EQ(image.height, 1200);
    EXPECT_EQ(image.registers_defined.size(), 256u);
    int wrong = 0, not_once = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const size_t i = static_cast<size_t>(y) * image.width + x;
            const uint8_t index = Machine::video.pixels[(y / 6) * Machine::SURFACE_WIDTH + x / 5];
            wrong += image.pixels[i] != percent_of(Machine::video.palette[index]);
            not_once += image.times_drawn[i] != 1;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(not_once, 0);
}

TEST(SixelPicture, EveryLevelOfAComponentIsADifferentPercent) {
    std::set<int> percents;
    for (uint8_t level = 0; level < 64; ++level) {
        const uint8_t gray[3] = {level, level, level};
        percents.insert(percent_of(gray).red);
    }
    EXPECT_EQ(percents.size(), 64u);
}

TEST(SixelPicture, IndicesOfOneColourShareARegister) {
    paint_many_shades();
    // Indices 128 to 255 repeat the colours of 0 to 127.
    std::memcpy(Machine::video.palette[128], Machine::video.palette[0], 128 * 3);
    const Decoded image = sixel_frame(0);
    ASSERT_TRUE(image.well_formed);
    EXPECT_EQ(image.registers_defined.size(), 128u);
    int wrong = 0;
    for (int y = 0; y < image.height; y += 6)
        for (int x = 0; x < image.width; x += 5) {
            const uint8_t index = Machine::video.pixels[(y / 6) * Machine::SURFACE_WIDTH + x / 5];
            wrong += image.pixels[static_cast<size_t>(y) * image.width + x] !=
                     percent_of(Machine::video.palette[index]);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(SixelPicture, FewRegistersMergeOnlyNeighbouringShades) {
    paint_many_shades();
    // A gray ramp: index i is level i / 4.
    for (int i = 0; i < 256; ++i) std::memset(Machine::video.palette[i], i / 4, 3);
    const Decoded image = sixel_frame(16);
    ASSERT_TRUE(image.well_formed);
    EXPECT_EQ(image.registers_defined.size(), 16u);
    std::set<Percent> shown;
    int far = 0;
    for (int y = 0; y < image.height; y += 6)
        for (int x = 0; x < image.width; x += 5) {
            const Percent got = image.pixels[static_cast<size_t>(y) * image.width + x];
            shown.insert(got);
            const uint8_t index = Machine::video.pixels[(y / 6) * Machine::SURFACE_WIDTH + x / 5];
            // 64 levels in 16 registers: each shows a run of 4 levels, at most 2 from its own.
            far += std::abs(got.red - percent_of(Machine::video.palette[index]).red) >
                   2 * 100 / 63 + 1;
        }
    EXPECT_EQ(shown.size(), 16u);
    EXPECT_EQ(far, 0);
}

}  // namespace
