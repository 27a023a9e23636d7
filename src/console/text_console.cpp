/*
 * Keeps the cursor and the cells of the text screen and records an event for each character, line
 * end and scroll. Text enters through write or write_line, passes the fit rule as one item and is
 * then placed character by character, with end_line moving down or scrolling. The state is the
 * machine's own text record, so there is no second copy to keep in step.
 */
#include "console/text_console.h"

#include <cstring>

#include "base/failure.h"

namespace TextConsole {

namespace {

Screen& model = Machine::text;

void scroll_up() {
    // The source and target rows overlap, which memmove allows and memcpy would not.
    std::memmove(model.cells[0], model.cells[1], sizeof(model.cells[0]) * (SCROLL_ROWS - 1));
    std::memset(model.cells[SCROLL_ROWS - 1], ' ', COLUMNS);
    ++model.scrolls;
    Machine::record_text_event({Machine::TextEvent::SCROLLED, SCROLL_ROWS, 1, ' '});
}

// A cursor below SCROLL_ROWS meets neither branch, so it keeps its row.
void end_line() {
    if (model.row < SCROLL_ROWS)
        ++model.row;
    else if (model.row == SCROLL_ROWS)
        scroll_up();
    model.column = 1;
    Machine::record_text_event({Machine::TextEvent::LINE_END, model.row, 1, ' '});
}

void put_char(char ch) {
    // Wrapping waits for the next character: after the last cell the column stands at COLUMNS + 1.
    // A write_line that exactly fills a row therefore ends it once and leaves no blank row.
    if (model.column > COLUMNS) end_line();
    model.cells[model.row - 1][model.column - 1] = ch;
    Machine::record_text_event({Machine::TextEvent::PUT, model.row, model.column, ch});
    ++model.column;
}

// The item fit rule: an item that does not fit on the rest of a started row begins the next one.
void fit_item(size_t length) {
    // At column 71 ten cells are left, so an item of 11 moves to the next row; after a full row
    // left is 0.
    const size_t left = static_cast<size_t>(COLUMNS - model.column + 1);
    if (model.column != 1 && length > left) end_line();
}

void put_item(std::string_view text) {
    fit_item(text.size());
    for (char ch : text) put_char(ch);
}

}  // namespace

const Screen& screen() {
    return model;
}

std::string row_text(int16_t row) {
    const char* cells = model.cells[row - 1];
    size_t length = COLUMNS;
    while (length > 0 && cells[length - 1] == ' ') --length;
    return std::string(cells, length);
}

void clear() {
    Machine::blank_text();
}

void locate(int16_t row, int16_t column) {
    if (row < 1 || row > ROWS || column < 1 || column > COLUMNS)
        raise_failure(ILLEGAL_FUNCTION_CALL);
    model.row = row;
    model.column = column;
}

void write(std::string_view text) {
    put_item(text);
}

void write_line(std::string_view text) {
    put_item(text);
    end_line();
}

void write_int_line(int16_t value) {
    write_line(number_text(value));
}

void set_width(int16_t columns) {
    if (columns != COLUMNS) raise_failure(ILLEGAL_FUNCTION_CALL);
}

std::string number_text(int16_t value) {
    // Widened first: the magnitude of -32768 does not fit in 16 bits.
    const int32_t wide = value;
    std::string text(1, wide < 0 ? '-' : ' ');
    text += std::to_string(wide < 0 ? -wide : wide);
    text += ' ';
    return text;
}

}  // namespace TextConsole
