/*
 * Starts the text screen as spaces, not zero bytes, and blanks it again on request.
 */
#include "machine/text_cells.h"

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

void blank_text() {
    // The width, scroll count and earlier journal events are kept.
    std::memset(text.cells, ' ', sizeof text.cells);
    text.row = 1;
    text.column = 1;
    record_text_event({TextEvent::CLEARED, 1, 1, ' '});
}

}  // namespace Machine
