// The picture in the terminal: where it goes on the screen, which protocol the environment
// chooses, the settings that choose for it (read from their variables), and the frames it sends
// (rows that hold text left alone, character cells sent only where they changed, images cut around
// the text).
#include "terminal_picture/terminal_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "font/console_font.h"
#include "host_live/display_settings.h"
#include "machine/video.h"
#include "machine/warnings.h"

namespace {

using TerminalPicture::Choice;
using TerminalPicture::Environment;
using TerminalPicture::Layout;
using TerminalPicture::Protocol;

TEST(TerminalPictureFit, TheLargestFourToThreePictureCentred) {
    struct Case {
        TerminalSize size;
        Protocol protocol;
        Layout layout;
    };
    const Case cases[] = {
        // Cells twice as tall as wide: 67 x 25 cells are 4:3.
        {{80, 25, 0, 0}, Protocol::CELLS_256, {1, 7, 67, 25, 0, 0}},
        {{120, 40, 0, 0}, Protocol::CELLS_TRUECOLOR, {1, 7, 107, 40, 0, 0}},
        // Too narrow for the height: the width decides, the rows are centred.
        {{50, 30, 0, 0}, Protocol::CELLS_256, {6, 1, 50, 19, 0, 0}},
        {{1, 1, 0, 0}, Protocol::CELLS_256, {1, 1, 1, 1, 0, 0}},
        // xterm's 6 x 13 cells; an image leaves the bottom row free. Sixels are screen pixels.
        {{80, 24, 484, 316}, Protocol::SIXEL, {1, 8, 66, 23, 6, 13}},
        {{200, 50, 1600, 1000}, Protocol::SIXEL, {1, 19, 163, 49, 8, 20}},
        // Forced without a pixel size: cells of 10 x 20 pixels are assumed.
        {{80, 25, 0, 0}, Protocol::SIXEL, {1, 9, 64, 24, 10, 20}},
        // kitty and iTerm2 scale the image to the cells: it goes at the surface's resolution.
        {{80, 25, 0, 0}, Protocol::KITTY, {1, 9, 64, 24, 5, 9}},
        {{80, 24, 484, 316}, Protocol::ITERM2, {1, 8, 66, 23, 5, 9}},
    };
    for (const Case& c : cases) {
        const Layout got = TerminalPicture::fit_picture(c.size, c.protocol);
        EXPECT_EQ(got, c.layout) << c.size.columns << "x" << c.size.rows << " protocol "
                                 << static_cast<int>(c.protocol) << ": got " << got.top << ","
                                 << got.left << " " << got.columns << "x" << got.rows << " cell "
                                 << got.cell_width << "x" << got.cell_height;
    }
}

TEST(TerminalPictureProtocol, ForcedElseMultiplexerElseImagesElseCells) {
    const Environment plain{};
    const Environment truecolor{false, true, false, false};
    const Environment kitty{false, false, true, false};
    const Environment iterm2{false, true, false, true};
    const Environment tmux{true, false, true, false};
    const Environment tmux_truecolor{true, true, false, false};
    struct Case {
        Choice choice;
        Environment environment;
        bool sixel_listed;
        bool pixel_size_known;
        Protocol protocol;
    };
    const Case cases[] = {
        {Choice::FROM_TERMINAL, plain, false, false, Protocol::CELLS_256},
        {Choice::FROM_TERMINAL, truecolor, false, true, Protocol::CELLS_TRUECOLOR},
        {Choice::FROM_TERMINAL, kitty, true, true, Protocol::KITTY},
        {Choice::FROM_TERMINAL, iterm2, false, false, Protocol::ITERM2},
        {Choice::FROM_TERMINAL, plain, true, true, Protocol::SIXEL},
        // Sixels need the pixel size to be fitted.
        {Choice::FROM_TERMINAL, truecolor, true, false, Protocol::CELLS_TRUECOLOR},
        {Choice::FROM_TERMINAL, tmux, true, true, Protocol::CELLS_256},
        {Choice::FROM_TERMINAL, tmux_truecolor, false, false, Protocol::CELLS_TRUECOLOR},
        {Choice::KITTY, tmux, false, false, Protocol::KITTY},
        {Choice::ITERM2, plain, false, false, Protocol::ITERM2},
        {Choice::SIXEL, plain, false, false, Protocol::SIXEL},
        {Choice::CELLS, kitty, true, true, Protocol::CELLS_256},
        {Choice::CELLS, truecolor, false, false, Protocol::CELLS_TRUECOLOR},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(TerminalPicture::choose_protocol(c.choice, c.environment, c.sixel_listed,
                                                   c.pixel_size_known),
                  c.protocol)
            << "case " << i;
    }
}

TEST(TerminalPictureProtocol, MultiplexersAndColoursFromTheEnvironment) {
    EXPECT_TRUE(TerminalPicture::inside_multiplexer("/tmp/tmux-0/default,42,0", nullptr, "xterm"));
    EXPECT_TRUE(TerminalPicture::inside_multiplexer(nullptr, "1234.pts-0.host", "xterm"));
    EXPECT_TRUE(TerminalPicture::inside_multiplexer(nullptr, nullptr, "screen-256color"));
    EXPECT_TRUE(TerminalPicture::inside_multiplexer(nullptr, nullptr, "tmux-256color"));
    EXPECT_FALSE(TerminalPicture::inside_multiplexer("", "", "xterm-256color"));
    EXPECT_FALSE(TerminalPicture::inside_multiplexer(nullptr, nullptr, nullptr));
    for (const char* yes : {"truecolor", "24bit"})
        EXPECT_TRUE(TerminalPicture::says_truecolor(yes));
    for (const char* no : {"", "yes", "TRUECOLOR", "256"})
        EXPECT_FALSE(TerminalPicture::says_truecolor(no)) << no;
    EXPECT_FALSE(TerminalPicture::says_truecolor(nullptr));
}

// The variables of one case: each set to its value, or unset where the value is null.
void set_variables(std::initializer_list<std::pair<const char*, const char*>> variables) {
    for (const auto& [name, value] : variables) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

// Each setting from its own variable, and a bad value of one of them warned about by its name
// and replaced by its default, whatever the others hold.
TEST(DisplaySettingsFromEnvironment, EachSettingFromItsOwnVariable) {
    using DisplaySettings::Display;
    struct Case {
        const char *display, *graphics, *font;  // MORVIK_DISPLAY, _TERMINAL_GRAPHICS, _FONT
        Display expected_display;
        Choice expected_choice;
        std::string expected_font;
        std::vector<std::string> warned;  // how each warning begins
    };
    const std::string standard_font = ConsoleFont::DEFAULT_PATH;
    const Case cases[] = {
        {nullptr, nullptr, nullptr, Display::WINDOW, Choice::FROM_TERMINAL, standard_font, {}},
        {"terminal", "sixel", "/fonts/a.psf", Display::TERMINAL, Choice::SIXEL, "/fonts/a.psf", {}},
        {"none", "kitty", nullptr, Display::NONE, Choice::KITTY, standard_font, {}},
        {"window", "iterm2", nullptr, Display::WINDOW, Choice::ITERM2, standard_font, {}},
        {nullptr, "cells", nullptr, Display::WINDOW, Choice::CELLS, standard_font, {}},
        // Each variable's values are its own: another's, or a near miss, is a bad value.
        {"cells",
         "terminal",
         "",
         Display::WINDOW,
         Choice::FROM_TERMINAL,
         standard_font,
         {"MORVIK_DISPLAY=\"cells\"", "MORVIK_TERMINAL_GRAPHICS=\"terminal\"",
          "MORVIK_FONT is empty"}},
        {"Window",
         "sixel",
         nullptr,
         Display::WINDOW,
         Choice::SIXEL,
         standard_font,
         {"MORVIK_DISPLAY=\"Window\""}},
        {"terminal",
         "kitty,sixel",
         nullptr,
         Display::TERMINAL,
         Choice::FROM_TERMINAL,
         standard_font,
         {"MORVIK_TERMINAL_GRAPHICS=\"kitty,sixel\""}},
        {"none ",
         "CELLS",
         nullptr,
         Display::WINDOW,
         Choice::FROM_TERMINAL,
         standard_font,
         {"MORVIK_DISPLAY=\"none \"", "MORVIK_TERMINAL_GRAPHICS=\"CELLS\""}},
    };
    for (const Case& c : cases) {
        set_variables({{"MORVIK_DISPLAY", c.display},
                       {"MORVIK_TERMINAL_GRAPHICS", c.graphics},
                       {"MORVIK_FONT", c.font}});
        const size_t before = Machine::warnings().size();
        const std::string name = std::string(c.display ? c.display : "(unset)") + " / " +
                                 (c.graphics ? c.graphics : "(unset)");
        EXPECT_EQ(DisplaySettings::display_from_environment(), c.expected_display) << name;
        EXPECT_EQ(DisplaySettings::terminal_graphics_from_environment(), c.expected_choice) << name;
        EXPECT_EQ(DisplaySettings::font_path_from_environment(), c.expected_font) << name;
        const std::vector<std::string>& warnings = Machine::warnings();
        ASSERT_EQ(warnings.size() - before, c.warned.size()) << name;
        for (size_t i = 0; i < c.warned.size(); ++i)
            EXPECT_EQ(warnings[before + i].rfind(c.warned[i], 0), 0u)
                << name << ": " << warnings[before + i];
    }
    set_variables({{"MORVIK_DISPLAY", nullptr},
                   {"MORVIK_TERMINAL_GRAPHICS", nullptr},
                   {"MORVIK_FONT", nullptr}});
}

// What the terminal's own variables tell the picture in the terminal: a multiplexer from TMUX,
// STY or TERM, 24-bit colour from COLORTERM, kitty's images from chafa's database.
TEST(DisplaySettingsFromEnvironment, TheTerminalFromItsVariables) {
    struct Case {
        const char *tmux, *sty, *term, *colorterm;
        bool multiplexer, truecolor, kitty;
    };
    const Case cases[] = {
        {nullptr, nullptr, "xterm-256color", nullptr, false, false, false},
        {"/tmp/tmux-0/default,42,0", nullptr, "xterm-256color", "truecolor", true, true, false},
        {nullptr, "1234.pts-0.host", "xterm", nullptr, true, false, false},
        {nullptr, nullptr, "screen-256color", "24bit", true, true, false},
        {nullptr, nullptr, "xterm", "24bit", false, true, false},
        {nullptr, nullptr, "xterm-kitty", nullptr, false, false, true},
    };
    const char* kept_term = std::getenv("TERM");
    const std::string term_before = kept_term != nullptr ? kept_term : "";
    for (const Case& c : cases) {
        set_variables(
            {{"TMUX", c.tmux}, {"STY", c.sty}, {"TERM", c.term}, {"COLORTERM", c.colorterm}});
        const Environment found = DisplaySettings::terminal_from_environment();
        EXPECT_EQ(found.multiplexer, c.multiplexer) << c.term;
        EXPECT_EQ(found.truecolor, c.truecolor) << c.term;
        EXPECT_EQ(found.kitty, c.kitty) << c.term;
    }
    set_variables({{"TMUX", nullptr},
                   {"STY", nullptr},
                   {"COLORTERM", nullptr},
                   {"TERM", kept_term != nullptr ? term_before.c_str() : nullptr}});
}

// The rows that a frame moves the cursor to (ESC [ row ; column H), or those it erases right
// after moving to their first column (ESC [ row ; 1 H ESC [ 2 K).
std::set<int> rows_moved_to(const std::string& frame, bool erased) {
    std::set<int> rows;
    for (size_t at = frame.find("\x1b["); at != std::string::npos;
         at = frame.find("\x1b[", at + 1)) {
        int end = 0;
        int row = 0, column = 0;
        if (std::sscanf(frame.c_str() + at, "\x1b[%d;%dH%n", &row, &column, &end) < 2 || end == 0)
            continue;
        if (!erased ||
            (column == 1 && frame.compare(at + static_cast<size_t>(end), 4, "\x1b[2K") == 0))
            rows.insert(row);
    }
    return rows;
}

// A surface of one colour (palette entry 1, pure red) with a white bar on its top rows.
void paint_red_surface() {
    std::memset(Machine::video.pixels, 1, sizeof Machine::video.pixels);
    std::memset(Machine::video.pixels, 2, Machine::SURFACE_WIDTH * 4);
    std::memset(Machine::video.palette, 0, sizeof Machine::video.palette);
    Machine::video.palette[1][0] = 63;
    Machine::video.palette[2][0] = Machine::video.palette[2][1] = Machine::video.palette[2][2] = 63;
}

TEST(TerminalPictureFrame, CellsLeaveTextRowsAloneAndSendOnlyChangedRows) {
    paint_red_surface();
    const Layout layout = TerminalPicture::fit_picture({80, 25, 0, 0}, Protocol::CELLS_TRUECOLOR);
    const uint32_t text_rows = 1u << 9 | 1u << 10;  // rows 10 and 11 hold a report
    std::string frame;
    TerminalPicture::encode_frame(Protocol::CELLS_TRUECOLOR, layout, 25, text_rows, true, frame);
    std::set<int> all_but_text;
    for (int r = 1; r <= 25; ++r)
        if (r != 10 && r != 11) all_but_text.insert(r);
    EXPECT_EQ(rows_moved_to(frame, true), all_but_text);
    std::set<int> picture_rows = rows_moved_to(frame, false);
    EXPECT_EQ(picture_rows.count(10) + picture_rows.count(11), 0u);
    EXPECT_EQ(picture_rows.size(), 23u);
    // 63 is shown as 255; the top row's upper halves are white, all else red.
    EXPECT_NE(frame.find("38;2;255;255;255"), std::string::npos);
    EXPECT_NE(frame.find("48;2;255;0;0"), std::string::npos);
    EXPECT_EQ(frame.find("38;2;254"), std::string::npos);

    // One pixel changes in picture row 3 (surface rows 16..23): only that row is sent again.
    Machine::video.pixels[17 * Machine::SURFACE_WIDTH + 100] = 2;
    frame.clear();
    TerminalPicture::encode_frame(Protocol::CELLS_TRUECOLOR, layout, 25, text_rows, false, frame);
    EXPECT_EQ(rows_moved_to(frame, false), std::set<int>{3});
    // Nothing changed: nothing but the reset of the attributes.
    frame.clear();
    TerminalPicture::encode_frame(Protocol::CELLS_TRUECOLOR, layout, 25, text_rows, false, frame);
    EXPECT_EQ(frame, "\x1b[0m");
    TerminalPicture::reset_frames();
}

TEST(TerminalPictureFrame, ImagesAreCutAroundTextRows) {
    paint_red_surface();
    const Layout layout = TerminalPicture::fit_picture({80, 24, 484, 316}, Protocol::SIXEL);
    std::string frame;
    TerminalPicture::encode_frame(Protocol::SIXEL, layout, 24, 0, true, frame);
    // 66 x 23 cells of 6 x 13 pixels, 294 pixels high in whole rows of six sixels, as images of
    // six cell rows (78 pixels, whole sixel rows too) and one of the 60 left.
    EXPECT_NE(frame.find("\x1b[1;8H\x1bP0;1;0q\"1;1;396;78#"), std::string::npos);
    EXPECT_NE(frame.find("\x1b[13;8H\x1bP0;1;0q\"1;1;396;78#"), std::string::npos);
    EXPECT_NE(frame.find("\x1b[19;8H\x1bP0;1;0q\"1;1;396;60#"), std::string::npos);
    EXPECT_NE(frame.find("\x1b\\"), std::string::npos);

    frame.clear();
    TerminalPicture::encode_frame(Protocol::SIXEL, layout, 24, 1u << 11, true, frame);
    // Row 12 holds text: an image of rows 1 to 11 and one of rows 13 to 23.
    EXPECT_NE(frame.find("\x1b[1;8H\x1bP"), std::string::npos);
    EXPECT_NE(frame.find("\x1b[13;8H\x1bP"), std::string::npos);
    EXPECT_EQ(frame.find("\x1b[12;8H"), std::string::npos);
    EXPECT_EQ(rows_moved_to(frame, true).count(12), 0u);

    // A kitty image is deleted before the next one goes, since it stays until deleted.
    const Layout kitty = TerminalPicture::fit_picture({80, 25, 0, 0}, Protocol::KITTY);
    frame.clear();
    TerminalPicture::encode_frame(Protocol::KITTY, kitty, 25, 0, false, frame);
    const size_t deleted = frame.find("\x1b_Ga=d,d=A\x1b\\");
    const size_t placed = frame.find("\x1b_Ga=T,f=32,s=320,v=216,c=64,r=24");
    EXPECT_NE(deleted, std::string::npos);
    EXPECT_NE(placed, std::string::npos);
    EXPECT_LT(deleted, placed);
    TerminalPicture::reset_frames();
}

}  // namespace
