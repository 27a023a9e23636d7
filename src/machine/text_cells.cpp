/*
 * Keeps the text screen's state and a second grid of cells for text over a picture. Console events
 * go through record_text_event, which feeds the grid and the journal independently, each under its
 * own flag. An event's number is journal_first plus its index, so both must move together.
 */
#include "machine/text_cells.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Machine {

TextCells text = [] {
    TextCells cells{};
    std::memset(cells.cells, ' ', sizeof cells.cells);
    cells.row = 1;
    cells.column = 1;
    cells.width = TEXT_COLUMNS;
    return cells;
}();

TextOverPicture text_over_picture = [] {
    TextOverPicture over{};
    std::memset(over.cells, ' ', sizeof over.cells);
    return over;
}();

namespace {

void put_over_picture(const TextEvent& event) {
    TextOverPicture& over = text_over_picture;
    switch (event.kind) {
        case TextEvent::PUT:
            // The event must carry a column from 1 to 80: the cursor's 81 would index past the
            // row.
            over.cells[event.row - 1][event.column - 1] = event.ch;
            over.rows |= 1u << (event.row - 1);
            break;
        case TextEvent::LINE_END:
            over.rows |= 1u << (event.row - 1);
            break;
        case TextEvent::SCROLLED: {
            // Rows 1..24 move up; a row keeps standing clear while text passes through it.
            std::memmove(over.cells[0], over.cells[1],
                         sizeof(over.cells[0]) * static_cast<size_t>(SCROLL_ROWS - 1));
            std::memset(over.cells[SCROLL_ROWS - 1], ' ', TEXT_COLUMNS);
            constexpr uint32_t scrolled = (1u << (SCROLL_ROWS - 1)) - 1;  // rows 1..23
            // A marked row 24 marks row 23 too and keeps its own mark; the mask stops row 25,
            // which does not scroll, from marking row 24.
            over.rows |= over.rows >> 1 & scrolled;
            break;
        }
        case TextEvent::CLEARED:
            // The row marks stay, so rows the text already took still belong to it.
            std::memset(over.cells, ' ', sizeof over.cells);
            break;
    }
}

}  // namespace

void start_text_over_picture() {
    std::memset(text_over_picture.cells, ' ', sizeof text_over_picture.cells);
    text_over_picture.rows = 0;
    text_over_picture.kept = true;
}

void stop_text_over_picture() {
    std::memset(text_over_picture.cells, ' ', sizeof text_over_picture.cells);
    text_over_picture.rows = 0;
    text_over_picture.kept = false;
}

void record_text_event(TextEvent event) {
    if (text_over_picture.kept) put_over_picture(event);
    if (text.journal_kept) text.journal.push_back(event);
}

void drop_text_events_before(uint64_t first) {
    // This also keeps the unsigned subtraction below from wrapping.
    if (first <= text.journal_first) return;
    // With journal_first 10 and five events, a first of 12 drops two; 100 drops all five and
    // leaves journal_first at 15.
    const uint64_t count = std::min<uint64_t>(first - text.journal_first, text.journal.size());
    text.journal.erase(text.journal.begin(), text.journal.begin() + static_cast<ptrdiff_t>(count));
    text.journal_first += count;
}

void blank_text() {
    std::memset(text.cells, ' ', sizeof text.cells);
    text.row = 1;
    text.column = 1;
    record_text_event({TextEvent::CLEARED, 1, 1, ' '});
}

}  // namespace Machine
