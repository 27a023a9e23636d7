// The terminal's keyboard: raw, unechoed input decoded into keystrokes.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "base/key_text.h"
#include "machine/clock.h"
#include "machine/keyboard.h"
#include "terminal/terminal.h"
#include "terminal/terminal_parts.h"

namespace Terminal {

namespace {

// The bytes of an escape sequence arrive together; a lone ESC is only known to be one when
// nothing followed it for this long.
constexpr int64_t SEQUENCE_WAIT_NS = 30'000'000;
// A reply of the terminal (ESC [ ? ...) is never typed: its rest is waited for longer, so that a
// reply split on a slow link is still dropped whole instead of turning into keys.
constexpr int64_t REPLY_WAIT_NS = 200'000'000;
constexpr size_t PENDING_CAPACITY = 256;
// How often a wait in the background looks whether the program is in the foreground again.
constexpr int64_t BACKGROUND_LOOK_NS = Machine::FRAME_NS;
// The longest escape sequence of a key, and of a reply of the terminal.
constexpr size_t KEY_SEQUENCE_LONGEST = 16;
constexpr size_t REPLY_LONGEST = 64;

struct Input {
    bool raw = false;  // standard input is a terminal in raw mode
    termios saved{};   // its settings as found
    termios raw_settings{};
    // Terminal input not yet decoded into keys (the start of an escape sequence).
    unsigned char pending[PENDING_CAPACITY];
    size_t pending_count = 0;
    int64_t last_arrival_ns = 0;
    // Answers to the device attributes query seen so far.
    uint32_t attribute_replies = 0;
    bool sixel_listed = false;
    int colour_registers = 0;  // the sixel colour registers it told of; 0: it did not tell
    bool hung_up = false;      // the terminal hung up: nobody is behind it any more
};

Input state;
// The count of device attribute answers the terminal owes by now (one for every query sent).
volatile sig_atomic_t replies_expected = 0;

// The restore waits for answers still owed a few times the slowest round trip seen in the run
// (the link may be slowing down still), at least a moment and at most a bound that a user does
// not take for a hang. An answer slower than the bound allows for is late: frames stop asking.
constexpr int64_t OWED_WAIT_ROUND_TRIPS = 3;
constexpr int64_t OWED_WAIT_LEAST_NS = 100'000'000;
constexpr int64_t OWED_WAIT_MOST_NS = 2'000'000'000;
constexpr int64_t LATE_ANSWER_NS = OWED_WAIT_MOST_NS / OWED_WAIT_ROUND_TRIPS;

// The round trips: when the queries went out (query k, counted from 1, at k % ASKED_KEPT; the
// queries owed at any time are far fewer), and the slowest answer so far. Lock-free atomics: the
// restore reads them in signal handlers too.
constexpr uint32_t ASKED_KEPT = 16;
std::atomic<int64_t> asked_ns[ASKED_KEPT];
std::atomic<int64_t> slowest_answer_ns{0};
// A query of the start whose answer did not come within its wait (0: none) and when it went
// out. It stays owed: on a slow link its answer comes later, tells the round trip and must not
// reach the shell; but a terminal that never answers must not make every end wait. The restore
// waits for it until the bound has passed since it was asked, and it does not count as in flight
// for the round trip (it may never come).
std::atomic<uint32_t> unanswered_start_query{0};
std::atomic<int64_t> unanswered_start_asked_ns{0};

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
    // Started in the background, the change stops the program until fg; the continue's handler
    // then cuts the call short, and it is made again.
    int set = 0;
    do {
        set = tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    } while (set != 0 && errno == EINTR);
    if (set == 0) state.raw = true;
    state.raw_settings = raw;
}

// Whether the query of the start that went unanswered in its wait is owed still.
bool start_query_owed() {
    const uint32_t k = unanswered_start_query.load();
    return k != 0 && state.attribute_replies < k;
}

// The oldest query owed whose answer is sure to come (the frames' queries), 0 for none.
uint32_t oldest_owed_query() {
    uint32_t oldest = state.attribute_replies + 1;
    if (oldest == unanswered_start_query.load()) ++oldest;
    return static_cast<int64_t>(oldest) <= static_cast<int64_t>(replies_expected) ? oldest : 0;
}

// The slowest round trip so far, counting the oldest answer still owed as at least as slow as
// it has been on its way by now.
int64_t slowest_round_trip_ns(int64_t now) {
    int64_t slowest = slowest_answer_ns.load();
    const uint32_t oldest_owed = oldest_owed_query();
    if (oldest_owed != 0)
        slowest = std::max(slowest, now - asked_ns[oldest_owed % ASKED_KEPT].load());
    return slowest;
}

// Until when the restore waits for the answers still owed; `now` when none is.
int64_t owed_answers_until_ns(int64_t now) {
    int64_t until = now;
    if (oldest_owed_query() != 0)
        until += std::clamp(OWED_WAIT_ROUND_TRIPS * slowest_round_trip_ns(now), OWED_WAIT_LEAST_NS,
                            OWED_WAIT_MOST_NS);
    if (start_query_owed())
        until = std::max(until, unanswered_start_asked_ns.load() + OWED_WAIT_MOST_NS);
    return until;
}

// Answer k (counted from 1) arrived: its round trip, when its query was sent and is still owed.
void note_answer(uint32_t k) {
    if (static_cast<int64_t>(k) > static_cast<int64_t>(replies_expected)) return;
    const int64_t asked = k == unanswered_start_query.load() ? unanswered_start_asked_ns.load()
                                                             : asked_ns[k % ASKED_KEPT].load();
    const int64_t trip = Machine::now_ns() - asked;
    if (trip > slowest_answer_ns.load()) slowest_answer_ns.store(trip);
}

// An answer that comes after the terminal is given back would be typed into the shell: the
// answers still owed are waited for a moment, in raw mode, and dropped (with whatever else comes
// meanwhile). Only poll, read and the clock: it also runs in signal handlers.
void drop_owed_answers() {
    const int64_t owed = static_cast<int64_t>(replies_expected) - state.attribute_replies;
    if (owed <= 0) return;
    int64_t found = 0;
    int stage = 0;  // of ESC [ ? ... c: 0 outside, 1 after ESC, 2 after [, 3 in the answer
    const int64_t until = owed_answers_until_ns(Machine::now_ns());
    while (found < owed) {
        const int64_t left = until - Machine::now_ns();
        if (left <= 0) break;
        pollfd waiting{STDIN_FILENO, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left / 1'000'000) + 1) <= 0) break;
        unsigned char bytes[64];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const unsigned char byte = bytes[i];
            if (byte == 0x1B) {
                stage = 1;
            } else if (stage == 1 || stage == 2) {
                stage = byte == (stage == 1 ? '[' : '?') ? stage + 1 : 0;
            } else if (stage == 3 && byte == 'c') {
                ++found;
                stage = 0;
            }
        }
    }
    state.attribute_replies += static_cast<uint32_t>(found);
}

// A terminal that hung up (its line dropped, its window closed, the session's shell gone) reads
// as end of file or fails with EIO, at once and for ever; so does an empty read in raw mode or a
// read from the background. Only poll's POLLHUP tells the hang-up apart.
bool poll_says_hung_up() {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// In the background the shell reads the terminal: the wait only sleeps, a frame at most, so that
// the foreground is looked at again soon.
InputWait wait_in_background(int64_t timeout_ns) {
    const int64_t sleep_ns =
        timeout_ns >= 0 && timeout_ns < BACKGROUND_LOOK_NS ? timeout_ns : BACKGROUND_LOOK_NS;
    const timespec pause{static_cast<time_t>(sleep_ns / 1'000'000'000),
                         static_cast<long>(sleep_ns % 1'000'000'000)};
    nanosleep(&pause, nullptr);
    return InputWait::TIMED_OUT;
}

void decode_pending(bool more_may_come) {
    size_t used = 0;
    while (used < state.pending_count) {
        bool lists_sixel = false;
        if (attributes_reply(state.pending + used, state.pending_count - used, lists_sixel) > 0) {
            note_answer(++state.attribute_replies);
            state.sixel_listed = state.sixel_listed || lists_sixel;
        }
        int registers = 0;
        if (colour_registers_reply(state.pending + used, state.pending_count - used, registers) > 0)
            state.colour_registers = registers;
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
            return SCAN_UP;
        case 'B':
            return SCAN_DOWN;
        case 'C':
            return SCAN_RIGHT;
        case 'D':
            return SCAN_LEFT;
        case 'H':
            return SCAN_HOME;
        case 'F':
            return SCAN_END;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return static_cast<unsigned char>(SCAN_F1 + (final - 'P'));  // F1..F4
        default:
            return 0;
    }
}

// The scan code of ESC [ number ~; 0 for none.
unsigned char scan_code_of_number(int number) {
    switch (number) {
        case 1:
        case 7:
            return SCAN_HOME;
        case 2:
            return SCAN_INSERT;
        case 3:
            return SCAN_DELETE;
        case 4:
        case 8:
            return SCAN_END;
        case 5:
            return SCAN_PAGE_UP;
        case 6:
            return SCAN_PAGE_DOWN;
        case 23:
            return SCAN_F11;
        case 24:
            return SCAN_F12;
        default:
            break;
    }
    // F1..F5 are 11..15, F6..F10 are 17..21.
    if (number >= 11 && number <= 15) return static_cast<unsigned char>(SCAN_F1 + number - 11);
    if (number >= 17 && number <= 21) return static_cast<unsigned char>(SCAN_F1 + 5 + number - 17);
    return 0;
}

bool starts_reply(const unsigned char* bytes, size_t count) {
    return count >= 3 && bytes[0] == 0x1B && bytes[1] == '[' && bytes[2] == '?';
}

size_t decode_csi(const unsigned char* bytes, size_t count, bool more_may_come, KeyText& key) {
    const size_t longest = starts_reply(bytes, count) ? REPLY_LONGEST : KEY_SEQUENCE_LONGEST;
    // The Linux console's function keys: ESC [ [ A .. ESC [ [ E.
    if (count >= 3 && bytes[2] == '[') {
        if (count < 4) return more_may_come ? 0 : count;
        if (bytes[3] >= 'A' && bytes[3] <= 'E')
            key = extended_key(static_cast<unsigned char>(SCAN_F1 + (bytes[3] - 'A')));
        return 4;
    }
    size_t i = 2;
    int number = 0;
    bool first_parameter = true;
    while (i < count && i < longest && bytes[i] >= 0x20 && bytes[i] <= 0x3F) {
        if (bytes[i] == ';') first_parameter = false;
        if (first_parameter && bytes[i] >= '0' && bytes[i] <= '9' && number < 1000)
            number = number * 10 + (bytes[i] - '0');
        ++i;
    }
    // Too long for any key or answer: given up, whatever follows, so that where the link splits
    // the bytes changes nothing.
    if (i == longest) return i;
    if (i == count) return more_may_come ? 0 : count;
    const unsigned char final = bytes[i];
    if (final < 0x40 || final > 0x7E) return i;  // broken off: drop what came so far
    // A reply is no key, whatever its final byte (that of the graphics attributes, S, is F4's).
    if (starts_reply(bytes, count)) return i + 1;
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

void open_input() {
    if (isatty(STDIN_FILENO)) make_input_raw();
}

void resume_input() {
    if (state.raw) tcsetattr(STDIN_FILENO, TCSANOW, &state.raw_settings);
}

void restore_input() {
    if (!state.raw || given_back()) return;
    drop_owed_answers();
    tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
}

void expect_attribute_replies(uint32_t count) {
    const int64_t now = Machine::now_ns();
    for (int64_t k = static_cast<int64_t>(replies_expected) + 1; k <= count; ++k)
        asked_ns[k % ASKED_KEPT].store(now);
    replies_expected = static_cast<sig_atomic_t>(count);
}

uint32_t attribute_queries() {
    return static_cast<uint32_t>(replies_expected);
}

bool answers_come_late() {
    return slowest_round_trip_ns(Machine::now_ns()) > LATE_ANSWER_NS;
}

void read_waiting_keys() {
    // A read from the background would stop the program (or fail): the keys wait for it.
    if (!state.raw || given_back()) return;
    bool arrived = false;
    while (state.pending_count < PENDING_CAPACITY) {
        const ssize_t n = ::read(STDIN_FILENO, state.pending + state.pending_count,
                                 PENDING_CAPACITY - state.pending_count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!arrived && poll_says_hung_up()) state.hung_up = true;
            break;
        }
        state.pending_count += static_cast<size_t>(n);
        arrived = true;
    }
    if (state.pending_count == 0) return;
    const int64_t now = Machine::now_ns();
    if (arrived) state.last_arrival_ns = now;
    decode_pending(true);
    if (state.pending_count == 0) return;
    // What is left may be the start of a longer sequence: given up on once its rest is overdue.
    const int64_t wait =
        starts_reply(state.pending, state.pending_count) ? REPLY_WAIT_NS : SEQUENCE_WAIT_NS;
    if (now - state.last_arrival_ns >= wait) decode_pending(false);
}

size_t attributes_reply(const unsigned char* bytes, size_t count, bool& lists_sixel) {
    lists_sixel = false;
    if (!starts_reply(bytes, count)) return 0;
    int parameter = 0;
    for (size_t i = 3; i < count && i < REPLY_LONGEST; ++i) {
        const unsigned char byte = bytes[i];
        if (byte >= '0' && byte <= '9') {
            if (parameter < 1000) parameter = parameter * 10 + (byte - '0');
        } else if (byte == ';' || byte == 'c') {
            if (parameter == 4) lists_sixel = true;
            if (byte == 'c') return i + 1;
            parameter = 0;
        } else {
            break;
        }
    }
    lists_sixel = false;
    return 0;
}

namespace {

// The number of ESC [ ? Pi ; Ps ; Pv S up to the next parameter, or -1.
int reply_parameter(const unsigned char* bytes, size_t count, size_t& at) {
    constexpr int LARGEST = 100'000;
    int number = -1;
    for (; at < count && at < REPLY_LONGEST && bytes[at] >= '0' && bytes[at] <= '9'; ++at)
        number = std::min((number < 0 ? 0 : number) * 10 + (bytes[at] - '0'), LARGEST + 1);
    return number > LARGEST ? -1 : number;
}

// Sends the query (which ends with the device attributes query, which every terminal answers
// after the rest) and waits up to timeout_ns for the attributes' answer.
void ask_and_wait(const char* query, size_t length, int64_t timeout_ns) {
    if (!state.raw || given_back()) return;
    const uint32_t before = state.attribute_replies;
    expect_attribute_replies(before + 1);
    if (write_all(query, length)) {
        const int64_t until = Machine::now_ns() + timeout_ns;
        while (state.attribute_replies == before) {
            const int64_t now = Machine::now_ns();
            if (now >= until) break;
            const InputWait waited = wait_for_input(until - now);
            if (waited == InputWait::GONE || waited == InputWait::HUNG_UP) break;
            if (waited == InputWait::READABLE) read_waiting_keys();
        }
    }
    // Without an answer in time the start goes on; should it come later, the key decoder drops
    // it and it tells the round trip.
    if (state.attribute_replies == before) {
        unanswered_start_asked_ns.store(asked_ns[(before + 1) % ASKED_KEPT].load());
        unanswered_start_query.store(before + 1);
    }
}

}  // namespace

size_t colour_registers_reply(const unsigned char* bytes, size_t count, int& registers) {
    registers = 0;
    if (!starts_reply(bytes, count)) return 0;
    size_t at = 3;
    int parameters[3] = {-1, -1, -1};
    for (int& parameter : parameters) {
        parameter = reply_parameter(bytes, count, at);
        // A final byte past the longest reply is no answer: the key decoder has given the
        // sequence up by then, and the two must agree on where it ends.
        if (parameter < 0 || at >= count || at >= REPLY_LONGEST) return 0;
        const bool last = &parameter == &parameters[2];
        if (bytes[at] != (last ? 'S' : ';')) return 0;
        ++at;
    }
    // Item 1 (colour registers), status 0 (success), and the count.
    if (parameters[0] != 1 || parameters[1] != 0) return at;
    registers = parameters[2];
    return at;
}

void ask_device_attributes(int64_t timeout_ns) {
    static const char QUERY[] = "\x1b[c";
    ask_and_wait(QUERY, sizeof QUERY - 1, timeout_ns);
}

void ask_colour_registers(int64_t timeout_ns) {
    // The graphics attributes of xterm and others: read (1) the number of colour registers (1).
    static const char QUERY[] = "\x1b[?1;1;0S\x1b[c";
    ask_and_wait(QUERY, sizeof QUERY - 1, timeout_ns);
}

int colour_registers() {
    return state.colour_registers;
}

uint32_t attribute_replies() {
    return state.attribute_replies;
}

bool sixel_listed() {
    return state.sixel_listed;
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
    return state.raw;
}

bool hung_up() {
    return state.hung_up;
}

bool bytes_pending() {
    return state.pending_count > 0;
}

InputWait wait_for_input(int64_t timeout_ns) {
    if (state.raw && !held()) return wait_in_background(timeout_ns);
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                     static_cast<long>(timeout_ns % 1'000'000'000)};
    const int ready = ::ppoll(&waiting, 1, timeout_ns < 0 ? nullptr : &timeout, nullptr);
    if (ready < 0) return errno == EINTR ? InputWait::TIMED_OUT : InputWait::GONE;
    if (ready == 0) return InputWait::TIMED_OUT;
    // On a pipe the same flags only mean its end, which the next read finds.
    if (state.raw && (waiting.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        state.hung_up = true;
        return InputWait::HUNG_UP;
    }
    if ((waiting.revents & POLLIN) != 0) return InputWait::READABLE;
    return InputWait::GONE;
}

void discard_waiting_keys() {
    if (state.raw && !given_back()) tcflush(STDIN_FILENO, TCIFLUSH);
    state.pending_count = 0;
    Machine::discard_keys();
}
}  // namespace Terminal
