#pragma once
// The 80 x 25 text screen with its cursor, written into the machine's text cells, which the host
// presents (a terminal, or a transcript when standard output is not one); rows, columns count
// from 1.
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/text_cells.h"

namespace TextConsole {

constexpr int16_t ROWS = Machine::TEXT_ROWS;
constexpr int16_t COLUMNS = Machine::TEXT_COLUMNS;
constexpr int16_t SCROLL_ROWS = Machine::SCROLL_ROWS;

using Screen = Machine::TextCells;

// The cells as they stand, for tests.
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
