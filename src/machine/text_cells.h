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
// (a transcript when standard output is a file). Events are numbered from 0 in the order written.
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
    std::vector<TextEvent> journal;  // the events not yet dropped
    uint64_t journal_first;          // the number of journal[0]
};

extern TextCells text;

// The console text written since the switch to the graphics screen (a failure report), which
// every device shows over the picture on rows of its own, each cleared first. A row the cursor
// goes down to belongs to the text (a report's empty row too), so that the text stands clear.
struct TextOverPicture {
    char cells[TEXT_ROWS][TEXT_COLUMNS];  // blank where nothing was written
    uint32_t rows;                        // bit r - 1: row r holds such text
    bool kept;                            // the graphics screen is shown: writes land here too
};

extern TextOverPicture text_over_picture;

// Blank cells, cursor at row 1, column 1: the text screen as a mode switch leaves it.
void blank_text();
// The screen switched to graphics (the text over the picture starts blank) or back to text.
void start_text_over_picture();
void stop_text_over_picture();
// An event of the console: into the text over the picture while the graphics screen is shown,
// and into the journal while a presenter keeps it.
void record_text_event(TextEvent event);
// The presenter has taken the events numbered below `first`: they are dropped.
void drop_text_events_before(uint64_t first);

}  // namespace Machine
