// The terminal's screen: the text screen kept in step with the machine's text cells by VT100
// sequences, or a plain transcript of what was written when standard output is not a terminal.
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/screen_character.h"
#include "machine/text_cells.h"
#include "machine/video.h"
#include "terminal/terminal.h"
#include "terminal/terminal_parts.h"

namespace Terminal {

namespace {

constexpr int16_t ROWS = Machine::TEXT_ROWS;
constexpr int16_t COLUMNS = Machine::TEXT_COLUMNS;
using Machine::SCROLL_ROWS;

// A blank screen with rows 1..24 as the scroll region, as the model has it, and no text cursor:
// the run never reads a line, so nothing is typed where it would stand. Every restore shows it.
constexpr char SCREEN_START[] = "\x1b[?25l\x1b[H\x1b[2J\x1b[1;24r\x1b[H";

// How the console reaches the user: a VT100 terminal kept in step with the model, or a plain
// transcript of what was written when standard output is a file or a pipe.
enum class Presentation : uint8_t { NONE, VT100, TRANSCRIPT };

struct Output {
    Presentation presentation = Presentation::NONE;
    bool ended = false;  // restored: nothing more is sent

    // The terminal's size (0: not known, taken as large enough). A terminal smaller than the
    // text screen shows a notice instead, and the whole screen again once it is large enough.
    int terminal_rows = 0;
    int terminal_columns = 0;
    bool fits = true;

    // VT100: what the terminal shows, and where its cursor is (0: not known).
    char shown[ROWS][COLUMNS];
    uint32_t shown_scrolls = 0;
    int16_t cursor_row = 0;
    int16_t cursor_column = 0;
    std::string out;

    // Transcript: the row being transcribed and the next column not yet written on it.
    int16_t transcript_row = 1;
    int16_t transcript_column = 1;
    bool line_open = false;    // characters written since the last line end
    uint64_t transcribed = 0;  // the number of the next text event to transcribe

    // VT100 while the graphics surface is shown: `shown` holds the text over the picture
    // (Machine::text_over_picture) as it was sent, on rows of its own.
    bool graphics = false;
    uint32_t rows_sent = 0;  // bit r - 1: row r was sent since the screen was last cleared
};

Output state;
// Set by signal handlers, taken by the next presentation.
volatile sig_atomic_t size_changed = 1;
volatile sig_atomic_t redraw_wanted = 0;

void read_terminal_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        state.terminal_rows = size.ws_row;
        state.terminal_columns = size.ws_col;
    } else {
        state.terminal_rows = 0;
        state.terminal_columns = 0;
    }
}

bool terminal_fits() {
    return state.terminal_rows == 0 ||
           (state.terminal_rows >= ROWS && state.terminal_columns >= COLUMNS);
}
// The picture in the terminal drew kitty images, which only a delete removes.
volatile sig_atomic_t kitty_images = 0;
// Times the whole screen was cleared under the picture: it is then drawn again whole.
uint32_t screen_clears = 0;

// ---- output --------------------------------------------------------------------------------

void write_text(const char* text) {
    write_all(text, std::strlen(text));
}

// Sends what was gathered in state.out: to the terminal's screen only while the program holds
// it, to a transcript always.
void send_out() {
    if (state.out.empty()) return;
    if (state.presentation == Presentation::VT100)
        write_while_held(state.out.data(), state.out.size());
    else
        write_all(state.out.data(), state.out.size());
    state.out.clear();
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

void emit_cursor_move(int16_t row, int16_t column) {
    if (state.cursor_row == row && state.cursor_column == column) return;
    // A short hop to the right on the same row is cheaper as the characters already there.
    if (state.cursor_row == row && state.cursor_column > 0 && column > state.cursor_column &&
        column - state.cursor_column <= 4) {
        for (int16_t c = state.cursor_column; c < column; ++c)
            state.out.push_back(screen_character(state.shown[row - 1][c - 1]));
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
            state.out.push_back(screen_character(ch));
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

// A terminal too small for the text screen: what the model holds, each row cut at the terminal's
// width and only the rows that fit, so that nothing wraps; the cursor ends below it. Only write
// calls: it also runs in signal handlers.
void send_clipped_text() {
    const Machine::TextCells& model = Machine::text;
    int last = 0;
    for (int r = ROWS; r >= 1 && last == 0; --r)
        for (int c = 0; c < COLUMNS; ++c)
            if (model.cells[r - 1][c] != ' ') {
                last = r;
                break;
            }
    const int rows = last < state.terminal_rows - 1 ? last : state.terminal_rows - 1;
    const int width = state.terminal_columns < COLUMNS ? state.terminal_columns : COLUMNS;
    static constexpr char CLEAR[] = "\x1b[r\x1b[?25h\x1b[H\x1b[2J";
    write_all(CLEAR, sizeof CLEAR - 1);
    for (int r = 1; r <= rows; ++r) {
        char line[COLUMNS + 2];
        int n = width;
        while (n > 0 && model.cells[r - 1][n - 1] == ' ') --n;
        for (int c = 0; c < n; ++c) line[c] = screen_character(model.cells[r - 1][c]);
        line[n] = '\r';
        line[n + 1] = '\n';
        write_all(line, static_cast<size_t>(n + 2));
    }
}

// ---- while the graphics surface is shown ----------------------------------------------------

// The screen blank for the picture, the cursor hidden, and the whole screen free for it (a sixel
// image must not scroll the rows 1 to 24); the text written over the picture is sent again.
void clear_under_graphics() {
    state.out += "\x1b[0m\x1b[?25l\x1b[r\x1b[2J";
    state.cursor_row = 0;
    state.rows_sent = 0;
    ++screen_clears;
}

// No stale text screen under the picture. The terminal's size is the picture's business meanwhile:
// it fits itself to any.
void enter_graphics() {
    state.graphics = true;
    std::memset(state.shown, ' ', sizeof state.shown);
    clear_under_graphics();
}

// The text screen again, as the model has it, from a blank screen (or the notice, when it does
// not fit).
void leave_graphics() {
    state.graphics = false;
    state.out += "\x1b[0m";
    redraw_wanted = 1;
}

// The characters of a row up to its last non-blank one.
size_t row_length(int16_t row) {
    size_t length = COLUMNS;
    while (length > 0 && state.shown[row - 1][length - 1] == ' ') --length;
    return length;
}

// Each text row that is new or changed is cleared and written whole: none of the picture stays
// under it.
void send_text_over_graphics() {
    const Machine::TextOverPicture& over = Machine::text_over_picture;
    state.cursor_row = 0;  // the picture moved the cursor
    for (int16_t r = 1; r <= ROWS; ++r) {
        const uint32_t bit = 1u << (r - 1);
        if ((over.rows & bit) == 0) continue;
        if ((state.rows_sent & bit) != 0 &&
            std::memcmp(state.shown[r - 1], over.cells[r - 1], COLUMNS) == 0)
            continue;
        std::memcpy(state.shown[r - 1], over.cells[r - 1], COLUMNS);
        state.rows_sent |= bit;
        char move[16];
        state.out.append(move, append_cursor_move(move, r, 1));
        state.out += "\x1b[0m\x1b[2K";
        const size_t length = row_length(r);
        for (size_t c = 0; c < length; ++c)
            state.out.push_back(screen_character(state.shown[r - 1][c]));
    }
}

// The picture goes at the end; the text written over it stays. Only write calls.
void send_text_left_over_graphics() {
    write_text("\x1b[2J");
    for (int16_t r = 1; r <= ROWS; ++r) {
        const size_t length = row_length(r);
        if (length == 0) continue;
        char row[16 + COLUMNS];
        size_t n = append_cursor_move(row, r, 1);
        for (size_t c = 0; c < length; ++c) row[n++] = screen_character(state.shown[r - 1][c]);
        write_all(row, n);
    }
}

// Leaves the text on the screen, without the scroll region, with the cursor shown below the
// text. Only write calls: it also runs in signal handlers.
void send_restore_sequence() {
    // A frame of the picture cut short may have left a sequence open: CAN ends a control
    // sequence, ST a string (sixels, kitty's images); then plain attributes, and no kitty image.
    write_text("\x18\x1b\\\x1b[0m");
    if (kitty_images) write_text("\x1b_Ga=d,d=A\x1b\\");
    if (state.graphics) {
        send_text_left_over_graphics();
    } else if (!state.fits) {
        send_clipped_text();
        return;
    }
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
        if (state.line_open) state.out.push_back('\n');
        state.transcript_row = row;
        state.transcript_column = 1;
        state.line_open = false;
    }
    // Columns of this line already in the transcript stay as they were written.
    if (column < state.transcript_column) return;
    for (; state.transcript_column < column; ++state.transcript_column) state.out.push_back(' ');
    state.out.push_back(ch);
    ++state.transcript_column;
    state.line_open = true;
}

// The cursor's row after the line end.
void transcript_line_end(int16_t row) {
    state.out.push_back('\n');
    state.transcript_row = row;
    state.transcript_column = 1;
    state.line_open = false;
}

void transcript_cleared() {
    if (state.line_open) state.out.push_back('\n');
    state.transcript_row = 1;
    state.transcript_column = 1;
    state.line_open = false;
}

// Replays what was written since the last call, in order.
void present_transcript() {
    const Machine::TextCells& model = Machine::text;
    const uint64_t first =
        state.transcribed > model.journal_first ? state.transcribed : model.journal_first;
    for (size_t i = first - model.journal_first; i < model.journal.size(); ++i) {
        const Machine::TextEvent& event = model.journal[i];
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
            case Machine::TextEvent::SCROLLED:
                break;
        }
    }
    state.transcribed = model.journal_first + model.journal.size();
    send_out();
}

// The terminal shows nothing of the text screen yet: everything is sent again from a blank
// screen with rows 1..24 as the scroll region, as the model has it (the cursor hidden again
// after a stop showed it).
void start_whole_screen() {
    state.out.append(SCREEN_START);
    std::memset(state.shown, ' ', sizeof state.shown);
    state.shown_scrolls = Machine::text.scrolls;
    state.cursor_row = 1;
    state.cursor_column = 1;
}

// The longer text where it fits the terminal's width, else the shorter, cut to the width.
std::string fitted_text(const std::string& longer, const std::string& shorter) {
    std::string text = static_cast<int>(longer.size()) <= state.terminal_columns ? longer : shorter;
    if (static_cast<int>(text.size()) > state.terminal_columns)
        text.resize(static_cast<size_t>(state.terminal_columns));
    return text;
}

void append_centred(int row, const std::string& text) {
    const int column = (state.terminal_columns - static_cast<int>(text.size())) / 2 + 1;
    char move[16];
    state.out.append(move, append_cursor_move(move, row, column));
    state.out.append(text);
}

// Centred on a blank screen: what size is needed and what the terminal has, and below it that
// the run goes on meanwhile (a key starts and ends the picture as always), cut to the width.
void show_size_notice() {
    char text[96];
    std::snprintf(text, sizeof text, "MORVIK needs at least %d x %d; this terminal is %d x %d",
                  COLUMNS, ROWS, state.terminal_columns, state.terminal_rows);
    const std::string longer = text;
    std::snprintf(text, sizeof text, "Need %dx%d, have %dx%d", COLUMNS, ROWS,
                  state.terminal_columns, state.terminal_rows);
    const int row = (state.terminal_rows + 1) / 2;
    state.out.append("\x1b[r\x1b[?25l\x1b[H\x1b[2J");
    append_centred(row, fitted_text(longer, text));
    if (row < state.terminal_rows)
        append_centred(
            row + 1, fitted_text("Keys still work while this notice is shown", "Keys still work"));
    state.cursor_row = 0;
}

// Follows the terminal's size and a continue after a stop; false while the text screen does not
// fit, when the notice stands in for it.
bool keep_screen_in_step() {
    const bool redraw = redraw_wanted != 0;
    redraw_wanted = 0;
    const bool resized = size_changed != 0;
    size_changed = 0;
    if (resized) read_terminal_size();
    const bool fitted = state.fits;
    state.fits = terminal_fits();
    if (!state.fits) {
        if (resized || redraw || fitted) show_size_notice();
        return false;
    }
    if (!fitted || redraw) start_whole_screen();
    return true;
}

void present_vt100() {
    const Machine::TextCells& model = Machine::text;
    state.out.clear();
    if (Machine::video.graphics != state.graphics) {
        if (Machine::video.graphics)
            enter_graphics();
        else
            leave_graphics();
    }
    if (state.graphics) {
        // Back from a stop: the shell had the screen.
        if (redraw_wanted != 0) {
            redraw_wanted = 0;
            clear_under_graphics();
        }
        send_text_over_graphics();
        send_out();
        return;
    }
    if (!keep_screen_in_step()) {
        send_out();
        return;
    }
    replay_scrolls(model);
    send_changed_cells(model);
    const int16_t column = model.column > COLUMNS ? COLUMNS : model.column;
    emit_cursor_move(model.row, column);
    send_out();
}

}  // namespace

bool write_all(const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard output was handed over non-blocking: wait until it takes more.
            pollfd writable{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&writable, 1, -1);
            continue;
        }
        if (n <= 0) return false;  // nobody to show it to: nothing better to do
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

sigset_t hold_stops() {
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    sigaddset(&stops, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    return before;
}

void release_stops(const sigset_t& before) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool write_while_held(const char* bytes, size_t count) {
    const sigset_t before = hold_stops();
    const bool held_now = !given_back();
    if (held_now) write_all(bytes, count);
    release_stops(before);
    return held_now;
}

void open_output() {
    std::memset(state.shown, ' ', sizeof state.shown);
    if (isatty(STDOUT_FILENO)) {
        state.presentation = Presentation::VT100;
        write_text(SCREEN_START);
        state.cursor_row = 1;
        state.cursor_column = 1;
        state.shown_scrolls = Machine::text.scrolls;
    } else {
        state.presentation = Presentation::TRANSCRIPT;
    }
}

void restore_output() {
    if (state.ended) return;
    if (state.presentation == Presentation::VT100 && given_back()) {
        state.ended = true;  // the shell has the terminal: its screen is left alone
        return;
    }
    present_console();
    state.ended = true;
    if (state.presentation == Presentation::TRANSCRIPT && state.line_open) {
        write_text("\n");
        state.line_open = false;
    }
    if (state.presentation == Presentation::VT100) send_restore_sequence();
}

void suspend_output_in_signal() {
    if (state.presentation == Presentation::VT100 && !state.ended && !given_back())
        send_restore_sequence();
}

void resume_output_in_signal() {
    redraw_wanted = 1;
    size_changed = 1;
}

void size_changed_in_signal() {
    size_changed = 1;
}

void restore_output_in_signal() {
    if (state.ended) return;
    state.ended = true;
    if (state.presentation == Presentation::VT100 && !given_back()) send_restore_sequence();
}

bool transcribes() {
    return state.presentation == Presentation::TRANSCRIPT;
}

uint64_t text_events_taken() {
    return state.transcribed;
}

void note_kitty_images() {
    kitty_images = 1;
}

uint32_t screen_clears_under_graphics() {
    return screen_clears;
}

void present_console() {
    if (state.ended) return;
    // The terminal's screen only while the program holds it; a transcript goes to a file or pipe.
    if (state.presentation == Presentation::VT100 && held()) present_vt100();
    if (state.presentation == Presentation::TRANSCRIPT) present_transcript();
}

}  // namespace Terminal
