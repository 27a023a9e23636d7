#pragma once
// The machine's text screen: 80 x 25 character cells with a cursor. Plain state: the console
// component writes it, the host's front ends read it to present it. Rows and columns count from 1.
#include <cstdint>
#include <vector>

namespace Machine {

constexpr int16_t TEXT_ROWS = 25;
constexpr int16_t TEXT_COLUMNS = 80;
constexpr int16_t SCROLL_ROWS = 24;  // rows 1..24 scroll; row 25 never does

// What was written, in order, for a presenter that replays the text instead of showing the cells
// (a transcript when standard output is a file).
struct TextEvent {
    enum Kind : uint8_t { PUT, LINE_END, CLEARED, SCROLLED } kind;
    int16_t row;
    int16_t column;
    char ch;
};

struct TextCells {
    char cells[TEXT_ROWS][TEXT_COLUMNS];  // blank is ' '
    int16_t row;                          // cursor, 1..25
    int16_t column;     // cursor, 1..81; 81: the row is full, the next character ends it
    int16_t width;      // columns set by set_width (always 80 in practice)
    uint32_t scrolls;   // times rows 1..24 scrolled up, so a presenter can replay them
    bool journal_kept;  // a presenter reads the journal: events are recorded
    std::vector<TextEvent> journal;  // events since the presenter last took them
};

extern TextCells text;

// Blank cells, cursor at row 1, column 1: the text screen as a mode switch leaves it.
void blank_text();
// Records an event when a presenter keeps the journal.
inline void record_text_event(TextEvent event) {
    if (text.journal_kept) text.journal.push_back(event);
}

}  // namespace Machine
