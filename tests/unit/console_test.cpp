#include <gtest/gtest.h>

#include <string>

#include "console/text_console.h"
#include "screen/indexed_screen.h"

using TextConsole::row_text;
using TextConsole::screen;

namespace {

void expect_cursor(int16_t row, int16_t column) {
    EXPECT_EQ(screen().row, row);
    EXPECT_EQ(screen().column, column);
}

}  // namespace

TEST(TextConsole, ItemFitRuleLooksAtTheWholeItem) {
    // "Parsing command line..." leaves 57 columns on its row.
    struct Case {
        size_t length;
        int16_t item_row;  // row where the item begins
        int16_t end_row;   // cursor row after write_line
    };
    const Case cases[] = {{0, 1, 2}, {57, 1, 2}, {58, 2, 3}, {80, 2, 3}, {81, 2, 4}};
    for (const Case& c : cases) {
        TextConsole::clear();
        TextConsole::write("Parsing command line...");
        const std::string item(c.length, 'x');
        TextConsole::write_line(item);
        const std::string first = row_text(1);
        if (c.item_row == 1) {
            EXPECT_EQ(first, "Parsing command line..." + item) << c.length;
        } else {
            EXPECT_EQ(first, "Parsing command line...") << c.length;
            EXPECT_EQ(row_text(2), item.substr(0, 80)) << c.length;
        }
        expect_cursor(c.end_row, 1);
    }

    // Blanks inside an item do not let its words fit one by one.
    TextConsole::clear();
    TextConsole::write(std::string(70, '-'));
    TextConsole::write("ab cd ef gh");
    EXPECT_EQ(row_text(2), "ab cd ef gh");
    // An item that is too long even for a whole row runs on at column 1 of the next.
    TextConsole::clear();
    TextConsole::write(std::string(85, 'y'));
    EXPECT_EQ(row_text(1), std::string(80, 'y'));
    EXPECT_EQ(row_text(2), "yyyyy");
    expect_cursor(2, 6);
}

TEST(TextConsole, ExactlyEightyColumnsThenLineEndGivesOneRow) {
    TextConsole::clear();
    TextConsole::write_line(std::string(80, 'a'));
    TextConsole::write_line("b");
    EXPECT_EQ(row_text(1), std::string(80, 'a'));
    EXPECT_EQ(row_text(2), "b");
    expect_cursor(3, 1);

    // The same when the row is filled by locate and one-character writes (the start prompt).
    TextConsole::clear();
    TextConsole::locate(20, 80);
    TextConsole::write(".");
    expect_cursor(20, 81);
    TextConsole::write_line("");
    expect_cursor(21, 1);
    // A character after a full row begins the next one.
    TextConsole::locate(5, 80);
    TextConsole::write("pq");
    EXPECT_EQ(row_text(5), "");
    EXPECT_EQ(row_text(6), "pq");
}

TEST(TextConsole, RowsOneToTwentyFourScrollAndRowTwentyFiveStays) {
    TextConsole::clear();
    TextConsole::locate(25, 1);
    TextConsole::write("status");
    TextConsole::locate(1, 1);
    const uint32_t scrolls_before = screen().scrolls;
    for (int i = 1; i <= 30; ++i) TextConsole::write_int_line(static_cast<int16_t>(i));
    EXPECT_EQ(screen().scrolls - scrolls_before, 7u);
    EXPECT_EQ(row_text(1), " 8");
    EXPECT_EQ(row_text(23), " 30");
    EXPECT_EQ(row_text(24), "");  // blank after the last line end scrolled it in
    EXPECT_EQ(row_text(25), "status");
    expect_cursor(24, 1);

    // A line end on row 25 stays on row 25 and scrolls nothing.
    TextConsole::locate(25, 1);
    TextConsole::write_line("bottom");
    expect_cursor(25, 1);
    EXPECT_EQ(row_text(24), "");
    EXPECT_EQ(row_text(1), " 8");
    TextConsole::locate(25, 78);
    TextConsole::write("wxyz");  // does not fit: starts over at column 1 of row 25
    EXPECT_EQ(row_text(25), "wxyzom");
}

TEST(TextConsole, ClearBlanksEverythingAndHomesTheCursor) {
    TextConsole::locate(25, 80);
    TextConsole::write("z");
    TextConsole::clear();
    for (int16_t r = 1; r <= TextConsole::ROWS; ++r) EXPECT_EQ(row_text(r), "") << r;
    expect_cursor(1, 1);
    TextConsole::set_width(80);
    EXPECT_EQ(screen().width, 80);
    expect_cursor(1, 1);
}

TEST(TextConsole, NumberTextHasSignPlaceAndTrailingBlank) {
    const std::pair<int16_t, const char*> cases[] = {
        {0, " 0 "}, {5, " 5 "}, {-12, "-12 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
    for (const auto& [value, text] : cases) EXPECT_EQ(TextConsole::number_text(value), text);

    // write_int_line fits the whole number text, trailing blank included.
    TextConsole::clear();
    TextConsole::write(std::string(76, '.'));
    TextConsole::write_int_line(-12);  // 4 characters in 4 columns
    EXPECT_EQ(row_text(1), std::string(76, '.') + "-12");
    TextConsole::write(std::string(77, '.'));
    TextConsole::write_int_line(-12);  // 4 characters in 3 columns: next row
    EXPECT_EQ(row_text(3), "-12");
}

// The text over the picture: what the console wrote since the switch to graphics, on the rows it
// went through; every device shows it from here.
TEST(TextOverPicture, RowsWrittenSinceTheSwitchToGraphics) {
    const Machine::TextOverPicture& over = Machine::text_over_picture;
    auto over_row = [&](int row) {
        std::string text(over.cells[row - 1], TextConsole::COLUMNS);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    TextConsole::clear();
    TextConsole::write_line("before the switch");
    IndexedScreen::set_graphics_mode();
    EXPECT_EQ(over.rows, 0u);
    EXPECT_EQ(over_row(1), "");
    TextConsole::locate(23, 1);
    TextConsole::write_line("report");  // the line end goes down to row 24: it stands clear too
    EXPECT_EQ(over.rows, 3u << 22);
    EXPECT_EQ(over_row(23), "report");
    TextConsole::write_line("more");  // a scroll: rows 1..24 move up, row 22 is now text too
    EXPECT_EQ(over.rows, 7u << 21);
    EXPECT_EQ(over_row(22), "report");
    EXPECT_EQ(over_row(23), "more");
    EXPECT_EQ(over_row(24), "");
    TextConsole::clear();  // blank text, and the rows still stand clear over the picture
    EXPECT_EQ(over.rows, 7u << 21);
    EXPECT_EQ(over_row(22), "");
    IndexedScreen::set_text_mode();
    EXPECT_EQ(over.rows, 0u);
    TextConsole::write_line("text screen");
    EXPECT_EQ(over.rows, 0u);
    EXPECT_EQ(over_row(1), "");
}
