#include "host_live/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/clock.h"
#include "machine/files.h"
#include "machine/keyboard.h"
#include "machine/text_cells.h"

namespace Terminal {

namespace {

constexpr int16_t ROWS = Machine::TEXT_ROWS;
constexpr int16_t COLUMNS = Machine::TEXT_COLUMNS;
using Machine::SCROLL_ROWS;

// How the console reaches the user: a VT100 terminal kept in step with the model, or a plain
// transcript of what was written when standard output is a file or a pipe.
enum class Presentation : uint8_t { NONE, VT100, TRANSCRIPT };

// The bytes of an escape sequence arrive together; a lone ESC is only known to be one when
// nothing followed it for this long.
constexpr int64_t SEQUENCE_WAIT_NS = 30'000'000;
constexpr size_t PENDING_CAPACITY = 256;

struct State {
    bool opened = false;
    Presentation presentation = Presentation::NONE;
    bool raw_input = false;  // standard input is a terminal in raw mode
    termios saved{};         // its settings as found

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

    // Terminal input not yet decoded into keys (the start of an escape sequence).
    unsigned char pending[PENDING_CAPACITY];
    size_t pending_count = 0;
    int64_t last_arrival_ns = 0;
};

State state;
volatile sig_atomic_t restored = 0;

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

void restore_input_settings() {
    if (state.raw_input) tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
}

// ---- signals -------------------------------------------------------------------------------

void restore_from_signal(int signal_number) {
    if (!restored) {
        restored = 1;
        if (state.presentation == Presentation::VT100) send_restore_sequence();
        restore_input_settings();
    }
    // A save cut short must not leave its temporary file behind.
    Files::close_all();
    // SA_RESETHAND put the default action back: the signal ends the process as it would have.
    std::raise(signal_number);
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = restore_from_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        sigaction(sig, &action, nullptr);
    // A reader of the output that went away must not kill the program with the terminal raw.
    std::signal(SIGPIPE, SIG_IGN);
}

void restore_at_exit() {
    restore();
}

// ---- input ---------------------------------------------------------------------------------

void make_input_raw() {
    if (tcgetattr(STDIN_FILENO, &state.saved) != 0) return;
    termios raw = state.saved;
    // Keys one by one, unechoed; Ctrl+C, Ctrl+S and Ctrl+Q are keys like the others.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    // Reads return at once with whatever waits: non-blocking without touching the file flags,
    // which the shell shares.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) state.raw_input = true;
}

void decode_pending(bool more_may_come) {
    size_t used = 0;
    while (used < state.pending_count) {
        KeyText key{};
        const size_t n =
            decode_key(state.pending + used, state.pending_count - used, more_may_come, key);
        if (n == 0) break;
        if (!key.empty()) Machine::push_key(key);
        used += n;
    }
    std::memmove(state.pending, state.pending + used, state.pending_count - used);
    state.pending_count -= used;
}

// The scan code of the final byte of ESC O x or ESC [ ... x; 0 for none.
unsigned char scan_code_of_final(unsigned char final) {
    switch (final) {
        case 'A':
            return 72;
        case 'B':
            return 80;
        case 'C':
            return 77;
        case 'D':
            return 75;
        case 'H':
            return 71;
        case 'F':
            return 79;
        case 'P':
            return 59;
        case 'Q':
            return 60;
        case 'R':
            return 61;
        case 'S':
            return 62;
        default:
            return 0;
    }
}

// The scan code of ESC [ number ~; 0 for none.
unsigned char scan_code_of_number(int number) {
    switch (number) {
        case 1:
        case 7:
            return 71;
        case 2:
            return 82;
        case 3:
            return 83;
        case 4:
        case 8:
            return 79;
        case 5:
            return 73;
        case 6:
            return 81;
        case 23:
            return 133;
        case 24:
            return 134;
        default:
            break;
    }
    if (number >= 11 && number <= 15) return static_cast<unsigned char>(59 + number - 11);
    if (number >= 17 && number <= 21) return static_cast<unsigned char>(64 + number - 17);
    return 0;
}

size_t decode_csi(const unsigned char* bytes, size_t count, bool more_may_come, KeyText& key) {
    constexpr size_t LONGEST = 16;
    // The Linux console's function keys: ESC [ [ A .. ESC [ [ E.
    if (count >= 3 && bytes[2] == '[') {
        if (count < 4) return more_may_come ? 0 : count;
        if (bytes[3] >= 'A' && bytes[3] <= 'E')
            key = extended_key(static_cast<unsigned char>(59 + bytes[3] - 'A'));
        return 4;
    }
    size_t i = 2;
    int number = 0;
    bool first_parameter = true;
    while (i < count && i < LONGEST && bytes[i] >= 0x20 && bytes[i] <= 0x3F) {
        if (bytes[i] == ';') first_parameter = false;
        if (first_parameter && bytes[i] >= '0' && bytes[i] <= '9' && number < 1000)
            number = number * 10 + (bytes[i] - '0');
        ++i;
    }
    if (i == count) return more_may_come && count < LONGEST ? 0 : count;
    const unsigned char final = bytes[i];
    if (final < 0x40 || final > 0x7E) return i;  // broken off: drop what came so far
    const unsigned char scan =
        final == '~' ? scan_code_of_number(number) : scan_code_of_final(final);
    if (scan != 0) key = extended_key(scan);
    return i + 1;
}

size_t decode_utf8(const unsigned char* bytes, size_t count, bool more_may_come, KeyText& key) {
    const unsigned char lead = bytes[0];
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    uint32_t code = lead & (0x7Fu >> length);
    size_t i = 1;
    for (; i < length; ++i) {
        if (i == count) {
            if (more_may_come) return 0;
            break;
        }
        if ((bytes[i] & 0xC0) != 0x80) break;
        code = code << 6 | (bytes[i] & 0x3Fu);
    }
    // One character of the 8-bit set when it has one; a stand-in otherwise.
    const bool whole = i == length && length > 1;
    key = KeyText{1, {static_cast<unsigned char>(whole && code < 256 ? code : '?'), 0}};
    return i;
}

}  // namespace

size_t decode_key(const unsigned char* bytes, size_t count, bool more_may_come, KeyText& key) {
    key = KeyText{};
    if (count == 0) return 0;
    const unsigned char first = bytes[0];
    if (first >= 0x80) return decode_utf8(bytes, count, more_may_come, key);
    if (first != 0x1B) {
        key = KeyText{1, {first, 0}};
        return 1;
    }
    const KeyText escape{1, {0x1B, 0}};
    if (count == 1) {
        if (more_may_come) return 0;
        key = escape;
        return 1;
    }
    if (bytes[1] == '[') return decode_csi(bytes, count, more_may_come, key);
    if (bytes[1] == 'O') {
        if (count == 2) return more_may_come ? 0 : 2;
        const unsigned char scan = scan_code_of_final(bytes[2]);
        if (scan != 0) key = extended_key(scan);
        return 3;
    }
    // ESC before anything else is the Escape key, then a key of its own.
    key = escape;
    return 1;
}

void open() {
    if (state.opened) return;
    state.opened = true;
    std::memset(state.shown, ' ', sizeof state.shown);
    install_signal_handlers();
    std::atexit(restore_at_exit);
    if (isatty(STDIN_FILENO)) make_input_raw();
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

void restore() {
    if (!state.opened || restored) return;
    present_console();
    restored = 1;
    if (state.presentation == Presentation::TRANSCRIPT && state.line_open) {
        std::fputc('\n', stdout);
        state.line_open = false;
    }
    std::fflush(stdout);
    if (state.presentation == Presentation::VT100) send_restore_sequence();
    restore_input_settings();
}

void read_waiting_keys() {
    if (!state.raw_input) return;
    bool arrived = false;
    while (state.pending_count < PENDING_CAPACITY) {
        const ssize_t n = ::read(STDIN_FILENO, state.pending + state.pending_count,
                                 PENDING_CAPACITY - state.pending_count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        state.pending_count += static_cast<size_t>(n);
        arrived = true;
    }
    if (state.pending_count == 0) return;
    const int64_t now = Machine::now_ns();
    if (arrived) state.last_arrival_ns = now;
    decode_pending(now - state.last_arrival_ns < SEQUENCE_WAIT_NS);
}

bool read_byte(unsigned char& byte) {
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard input was handed over non-blocking: wait for it here instead.
            pollfd waiting{STDIN_FILENO, POLLIN, 0};
            ::poll(&waiting, 1, -1);
            continue;
        }
        return false;  // the end of the input, or an input that cannot be read
    }
}

bool reads_keys() {
    return state.raw_input;
}

bool bytes_pending() {
    return state.pending_count > 0;
}

InputWait wait_for_input(int64_t timeout_ns) {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                     static_cast<long>(timeout_ns % 1'000'000'000)};
    const int ready = ::ppoll(&waiting, 1, timeout_ns < 0 ? nullptr : &timeout, nullptr);
    if (ready < 0) return errno == EINTR ? InputWait::TIMED_OUT : InputWait::GONE;
    if (ready == 0) return InputWait::TIMED_OUT;
    if ((waiting.revents & POLLIN) != 0) return InputWait::READABLE;
    return InputWait::GONE;
}

void discard_waiting_keys() {
    if (state.raw_input) tcflush(STDIN_FILENO, TCIFLUSH);
    state.pending_count = 0;
    Machine::discard_keys();
}

namespace {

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

void present_console() {
    if (restored) return;
    if (state.presentation == Presentation::VT100) present_vt100();
    if (state.presentation == Presentation::TRANSCRIPT) present_transcript();
}

}  // namespace Terminal
