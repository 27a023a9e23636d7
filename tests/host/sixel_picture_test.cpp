// The picture in a sixel terminal, read back by a small decoder of the terminal's own: every
// pixel of the screen's picture holds exactly the colour of the surface pixel it shows, for a
// picture of many shades, also after frames that send only what changed; a terminal with few
// colour registers gets close shades merged, never others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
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

// A terminal of 80 x 31 cells of 20 x 40 pixels: the picture is 1600 x 1200 pixels at the top
// left, each surface pixel a block of 5 x 6.
constexpr TerminalSize BLOCKS_OF_5_BY_6{80, 31, 1600, 1240};
constexpr int CELL_WIDTH = 20, CELL_HEIGHT = 40;

// The picture's part of the screen as the frames' images drew it.
struct Screen {
    int width = 1600, height = 1200;
    std::vector<Percent> pixels = std::vector<Percent>(1600 * 1200);
    std::vector<int> times_drawn = std::vector<int>(1600 * 1200);
    int images = 0;
    std::set<int> registers_defined;  // by the last frame's images
    bool well_formed = true;
};

// Draws every image of a frame (ESC [ row ; column H, then the image) on the screen.
void draw_frame(const std::string& frame, Screen& screen) {
    screen.registers_defined.clear();
    for (size_t at = frame.find("\x1bP"); at != std::string::npos;
         at = frame.find("\x1bP", at + 1)) {
        const size_t move = frame.rfind("\x1b[", at);
        int row = 0, column = 0;
        if (move == std::string::npos ||
            std::sscanf(frame.c_str() + move, "\x1b[%d;%dH", &row, &column) != 2) {
            screen.well_formed = false;
            continue;
        }
        const Decoded image = decode_sixels(frame, at);
        ++screen.images;
        screen.well_formed = screen.well_formed && image.well_formed;
        screen.registers_defined.insert(image.registers_defined.begin(),
                                        image.registers_defined.end());
        const int left = (column - 1) * CELL_WIDTH, top = (row - 1) * CELL_HEIGHT;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const size_t from = static_cast<size_t>(y) * image.width + x;
                if (image.times_drawn[from] == 0) continue;
                if (left + x >= screen.width || top + y >= screen.height) {
                    screen.well_formed = false;
                    continue;
                }
                const size_t to = static_cast<size_t>(top + y) * screen.width + left + x;
                screen.pixels[to] = image.pixels[from];
                screen.times_drawn[to] += image.times_drawn[from];
            }
    }
}

std::string sixel_frame(bool full, int registers) {
    const Layout layout = TerminalPicture::fit_picture(BLOCKS_OF_5_BY_6, Protocol::SIXEL);
    TerminalPicture::set_colour_registers(registers);
    std::string frame;
    TerminalPicture::encode_frame(Protocol::SIXEL, layout, BLOCKS_OF_5_BY_6.rows, 0, full, frame);
    return frame;
}

// The screen pixels that do not show their surface pixel's colour exactly.
int wrong_pixels(const Screen& screen) {
    int wrong = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            const uint8_t index = Machine::video.pixels[(y / 6) * Machine::SURFACE_WIDTH + x / 5];
            wrong += screen.pixels[static_cast<size_t>(y) * screen.width + x] !=
                     percent_of(Machine::video.palette[index]);
        }
    return wrong;
}

TEST(SixelPicture, EveryPixelHoldsExactlyItsPaletteColour) {
    paint_many_shades();
    Screen screen;
    draw_frame(sixel_frame(true, 0), screen);
    TerminalPicture::reset_frames();
    ASSERT_TRUE(screen.well_formed);
    EXPECT_EQ(screen.registers_defined.size(), 256u);
    EXPECT_EQ(wrong_pixels(screen), 0);
    int not_once = 0;
    for (const int times : screen.times_drawn) not_once += times != 1;
    EXPECT_EQ(not_once, 0);
}

TEST(SixelPicture, LaterFramesSendOnlyTheImagesThatShowAChange) {
    paint_many_shades();
    Screen screen;
    draw_frame(sixel_frame(true, 0), screen);
    // Images of three cell rows, 120 pixels: ten of them.
    EXPECT_EQ(screen.images, 10);
    // Surface row 100 is screen rows 600 to 605: the sixth image, at row 16.
    Machine::video.pixels[100 * Machine::SURFACE_WIDTH + 7] ^= 0x55;
    const std::string changed = sixel_frame(false, 0);
    EXPECT_EQ(changed.find("\x1bP"), changed.find("\x1b[16;1H\x1bP") + 7);
    draw_frame(changed, screen);
    EXPECT_EQ(screen.images, 11);
    EXPECT_EQ(sixel_frame(false, 0).find("\x1bP"), std::string::npos);
    // A palette entry changes the colour of pixels everywhere: every image again.
    Machine::video.palette[3][1] ^= 1;
    draw_frame(sixel_frame(false, 0), screen);
    EXPECT_EQ(screen.images, 21);
    TerminalPicture::reset_frames();
    ASSERT_TRUE(screen.well_formed);
    EXPECT_EQ(wrong_pixels(screen), 0);
}

TEST(SixelPicture, EveryLevelOfAComponentIsADifferentPercent) {
    std::set<int> percents;
    for (uint8_t level = 0; level < 64; ++level) {
        const uint8_t gray[3] = {level, level, level};
        percents.insert(percent_of(gray).red);
    }
    EXPECT_EQ(percents.size(), 64u);
}

TEST(SixelPicture, FewRegistersMergeOnlyNeighbouringShades) {
    paint_many_shades();
    // A gray ramp: index i is level i / 4.
    for (int i = 0; i < 256; ++i) std::memset(Machine::video.palette[i], i / 4, 3);
    Screen screen;
    draw_frame(sixel_frame(true, 16), screen);
    TerminalPicture::reset_frames();
    TerminalPicture::set_colour_registers(0);
    ASSERT_TRUE(screen.well_formed);
    EXPECT_EQ(screen.registers_defined.size(), 16u);
    std::set<Percent> shown;
    int far = 0;
    for (int y = 0; y < screen.height; y += 6)
        for (int x = 0; x < screen.width; x += 5) {
            const Percent got = screen.pixels[static_cast<size_t>(y) * screen.width + x];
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
