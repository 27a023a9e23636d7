// The terminal's screen: the text screen kept in step with the machine's text cells by VT100
// sequences, or a plain transcript of what was written when standard output is not a terminal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host_live/terminal.h"
#include "machine/text_cells.h"

namespace Terminal {

namespace {

constexpr int16_t ROWS = Machine::TEXT_ROWS;
constexpr int16_t COLUMNS = Machine::TEXT_COLUMNS;
using Machine::SCROLL_ROWS;

// How the console reaches the user: a VT100 terminal kept in step with the model, or a plain
// transcript of what was written when standard output is a file or a pipe.
enum class Presentation : uint8_t { NONE, VT100, TRANSCRIPT };

struct Output {
    Presentation presentation = Presentation::NONE;
    bool ended = false;  // restored: nothing more is sent

    // VT100: what the terminal shows, and where its cursor is (0: not known).
    char shown[ROWS][COLUMNS];
    uint32_t shown_scrolls = 0;
    int16_t cursor_row = 0;
    int16_t cursor_column = 0;
    std::string out;

    // Transcript: the row being transcribed and the next column not yet written on it.
    int16_t transcript_row = 1;
    int16_t transcript_column = 1;
    bool line_open = false;  // characters written since the last line end
};

Output state;

// ---- output --------------------------------------------------------------------------------

// Writes all of a buffer with plain write calls: usable from a signal handler.
void write_all(const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody to show it to: nothing better to do
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

// Appends a decimal number without the library (the restore sequence is built in signal
// handlers too).
size_t append_number(char* to, int value) {
    char digits[8];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < sizeof digits);
    for (size_t i = 0; i < n; ++i) to[i] = digits[n - 1 - i];
    return n;
}

size_t append_text(char* to, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(to, text, n);
    return n;
}

size_t append_cursor_move(char* to, int row, int column) {
    size_t n = append_text(to, "\x1b[");
    n += append_number(to + n, row);
    to[n++] = ';';
    n += append_number(to + n, column);
    to[n++] = 'H';
    return n;
}

// The characters that go to the terminal as they are; the others would move its cursor or be
// misread, so they are shown as a stand-in.
char visible(char ch) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 32 && code < 127) return ch;
    return ch == '\t' ? ' ' : '?';
}

void emit_cursor_move(int16_t row, int16_t column) {
    if (state.cursor_row == row && state.cursor_column == column) return;
    // A short hop to the right on the same row is cheaper as the characters already there.
    if (state.cursor_row == row && state.cursor_column > 0 && column > state.cursor_column &&
        column - state.cursor_column <= 4) {
        for (int16_t c = state.cursor_column; c < column; ++c)
            state.out.push_back(visible(state.shown[row - 1][c - 1]));
    } else {
        char move[16];
        state.out.append(move, append_cursor_move(move, row, column));
    }
    state.cursor_row = row;
    state.cursor_column = column;
}

// Replays the model's scrolls with line feeds at the bottom of the scroll region, so the
// terminal moves the rows itself instead of being sent them again.
void replay_scrolls(const Machine::TextCells& model) {
    const uint32_t pending = model.scrolls - state.shown_scrolls;
    state.shown_scrolls = model.scrolls;
    if (pending == 0) return;
    const int count =
        pending < static_cast<uint32_t>(SCROLL_ROWS) ? static_cast<int>(pending) : SCROLL_ROWS;
    emit_cursor_move(SCROLL_ROWS, 1);
    state.out.append(static_cast<size_t>(count), '\n');
    std::memmove(state.shown[0], state.shown[count],
                 sizeof(state.shown[0]) * static_cast<size_t>(SCROLL_ROWS - count));
    std::memset(state.shown[SCROLL_ROWS - count], ' ', static_cast<size_t>(COLUMNS * count));
    state.cursor_row = 0;  // where a line feed leaves the column depends on the terminal
}

void send_changed_cells(const Machine::TextCells& model) {
    for (int16_t r = 1; r <= ROWS; ++r) {
        if (std::memcmp(model.cells[r - 1], state.shown[r - 1], COLUMNS) == 0) continue;
        for (int16_t c = 1; c <= COLUMNS; ++c) {
            const char ch = model.cells[r - 1][c - 1];
            if (ch == state.shown[r - 1][c - 1]) continue;
            emit_cursor_move(r, c);
            state.out.push_back(visible(ch));
            state.shown[r - 1][c - 1] = ch;
            // Past the last column the terminal's cursor waits to wrap: not a place to rely on.
            if (++state.cursor_column > COLUMNS) state.cursor_row = 0;
        }
    }
}

// The last row that shows any text (0 when the screen is blank).
int last_used_row() {
    for (int r = ROWS; r >= 1; --r)
        for (int c = 0; c < COLUMNS; ++c)
            if (state.shown[r - 1][c] != ' ') return r;
    return 0;
}

// Leaves the text on the screen, without the scroll region, with the cursor shown below the
// text. Only write calls: it also runs in signal handlers.
void send_restore_sequence() {
    char seq[64];
    size_t n = append_text(seq, "\x1b[r\x1b[?25h");
    const int last = last_used_row();
    if (last == 0) {
        n += append_text(seq + n, "\x1b[H");
    } else {
        n += append_cursor_move(seq + n, last, 1);
        n += append_text(seq + n, "\r\n");
    }
    write_all(seq, n);
}

void transcript_put(int16_t row, int16_t column, char ch) {
    if (row != state.transcript_row) {
        if (state.line_open) std::fputc('\n', stdout);
        state.transcript_row = row;
        state.transcript_column = 1;
        state.line_open = false;
    }
    // Columns of this line already in the transcript stay as they were written.
    if (column < state.transcript_column) return;
    for (; state.transcript_column < column; ++state.transcript_column) std::fputc(' ', stdout);
    std::fputc(ch, stdout);
    ++state.transcript_column;
    state.line_open = true;
}

// The cursor's row after the line end.
void transcript_line_end(int16_t row) {
    std::fputc('\n', stdout);
    state.transcript_row = row;
    state.transcript_column = 1;
    state.line_open = false;
}

void transcript_cleared() {
    if (state.line_open) std::fputc('\n', stdout);
    state.transcript_row = 1;
    state.transcript_column = 1;
    state.line_open = false;
}

// Replays what was written since the last call, in order.
void present_transcript() {
    for (const Machine::TextEvent& event : Machine::text.journal) {
        switch (event.kind) {
            case Machine::TextEvent::PUT:
                transcript_put(event.row, event.column, event.ch);
                break;
            case Machine::TextEvent::LINE_END:
                transcript_line_end(event.row);
                break;
            case Machine::TextEvent::CLEARED:
                transcript_cleared();
                break;
        }
    }
    Machine::text.journal.clear();
}

void present_vt100() {
    const Machine::TextCells& model = Machine::text;
    state.out.clear();
    replay_scrolls(model);
    send_changed_cells(model);
    const int16_t column = model.column > COLUMNS ? COLUMNS : model.column;
    emit_cursor_move(model.row, column);
    if (state.out.empty()) return;
    std::fwrite(state.out.data(), 1, state.out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void open_output() {
    std::memset(state.shown, ' ', sizeof state.shown);
    if (isatty(STDOUT_FILENO)) {
        state.presentation = Presentation::VT100;
        // A blank screen with rows 1..24 as the scroll region, as the model has it.
        std::fputs("\x1b[H\x1b[2J\x1b[1;24r\x1b[H", stdout);
        std::fflush(stdout);
        state.cursor_row = 1;
        state.cursor_column = 1;
        state.shown_scrolls = Machine::text.scrolls;
    } else {
        state.presentation = Presentation::TRANSCRIPT;
        Machine::text.journal_kept = true;
    }
}

void restore_output() {
    if (state.ended) return;
    present_console();
    state.ended = true;
    if (state.presentation == Presentation::TRANSCRIPT && state.line_open) {
        std::fputc('\n', stdout);
        state.line_open = false;
    }
    std::fflush(stdout);
    if (state.presentation == Presentation::VT100) send_restore_sequence();
}

void restore_output_in_signal() {
    if (state.ended) return;
    state.ended = true;
    if (state.presentation == Presentation::VT100) send_restore_sequence();
}

void present_console() {
    if (state.ended) return;
    if (state.presentation == Presentation::VT100) present_vt100();
    if (state.presentation == Presentation::TRANSCRIPT) present_transcript();
}

}  // namespace Terminal
