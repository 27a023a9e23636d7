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
    int16_t column;             // cursor, 1..80
    int16_t width;              // columns set by set_width (always 80 in practice)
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
void set_width(int16_t columns);

// The number text of a value: sign place, digits, one trailing blank (" 5 ", "-12 ").
std::string number_text(int16_t value);

}  // namespace TextConsole
