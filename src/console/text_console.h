#pragma once
// The 80 x 25 text screen with its cursor, kept as a model in memory. The host presents it (a
// terminal, or a transcript when standard output is not one); rows, columns counted from 1.
#include <cstdint>
#include <string>
#include <string_view>

namespace TextConsole {

constexpr int16_t ROWS = 25;
constexpr int16_t COLUMNS = 80;
constexpr int16_t SCROLL_ROWS = 24;  // rows 1..24 scroll; row 25 never does

struct Screen {
    char cells[ROWS][COLUMNS];  // blank is ' '
    int16_t row;                // cursor, 1..25
    int16_t column;             // cursor, 1..81; 81: the row is full, the next character ends it
    int16_t width;              // columns set by set_width (always 80 in practice)
    uint32_t scrolls;           // times rows 1..24 scrolled up, so a presenter can replay them
};

// The model, read by the host to present it and by tests.
const Screen& screen();
// Row r (1..25) as text, trailing blanks removed.
std::string row_text(int16_t row);

void clear();
void locate(int16_t row, int16_t column);
void write(std::string_view text);
void write_line(std::string_view text);
void write_int_line(int16_t value);
// Only 80 columns exist: 80 changes nothing, any other width is an illegal function call.
void set_width(int16_t columns);

// A line end on row 25 returns to column 1 of row 25 and scrolls nothing (row 25 is fixed), so
// text written past column 80 of row 25 overwrites that row from its start.

// The number text of a value: sign place, digits, one trailing blank (" 5 ", "-12 ").
std::string number_text(int16_t value);

}  // namespace TextConsole
