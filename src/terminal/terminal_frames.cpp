// The frames of the picture in the terminal, as the terminal sends them: one at a time, each in
// one go, and where the terminal answers the device attributes query each followed by that
// query, whose answer tells that the terminal has dealt with everything before it. A slow
// terminal (a serial line, a remote link) then slows the frames down instead of queueing them.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/terminal_size.h"
#include "machine/clock.h"
#include "terminal/terminal.h"
#include "terminal/terminal_parts.h"

namespace Terminal {

namespace {

// A frame not confirmed by then is taken as lost, so that the picture goes on.
constexpr int64_t CONFIRM_TIMEOUT_NS = 1'000'000'000;

struct Frames {
    bool confirmed = false;        // each frame ends with the query
    uint32_t awaited_replies = 0;  // the count of answers that confirms the last frame
    int64_t sent_ns = 0;
};

Frames frames;

// Bytes written to the terminal that it has not taken yet.
bool output_waiting() {
    int queued = 0;
    return ioctl(STDOUT_FILENO, TIOCOUTQ, &queued) == 0 && queued > 0;
}

}  // namespace

TerminalSize size() {
    TerminalSize size;
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        size.width_px = window.ws_xpixel;
        size.height_px = window.ws_ypixel;
    }
    return size;
}

void begin_frames() {
    // An answer at start that came later than the restore waits for: none is asked for.
    frames.confirmed = attribute_replies() > 0 && !answers_come_late();
    frames.awaited_replies = 0;
}

bool frame_may_go() {
    // In the background the shell's lines stay as they are.
    if (!held()) return false;
    if (frames.confirmed && attribute_replies() < frames.awaited_replies) {
        if (Machine::now_ns() - frames.sent_ns < CONFIRM_TIMEOUT_NS) return false;
        // Lost, or on a link too slow to wait for: the frames go on without asking.
        frames.confirmed = false;
    }
    // Answers that come late could come after the end: no frame asks any more.
    if (frames.confirmed && answers_come_late()) frames.confirmed = false;
    return !output_waiting();
}

void send_frame(std::string& frame) {
    // A stop between frame_may_go and here, and a continue from outside (the job then in the
    // background), must not let the frame out over the shell's lines: the look and the write
    // happen with stops held back. A frame not sent is no loss: the screen is cleared and the
    // picture drawn whole when the terminal is taken again.
    const sigset_t before = hold_stops();
    if (!given_back()) {
        frames.sent_ns = Machine::now_ns();
        if (frames.confirmed) {
            // Counted among all the queries sent (one of the start may still be owed), and
            // never below the answers seen.
            frames.awaited_replies = std::max(attribute_queries(), attribute_replies()) + 1;
            // Owed from before the write on: a signal that cuts the frame short still waits for
            // the answer before it gives the terminal back.
            expect_attribute_replies(frames.awaited_replies);
            frame += "\x1b[c";
        }
        write_all(frame.data(), frame.size());
    }
    release_stops(before);
}

void send(const std::string& bytes) {
    write_while_held(bytes.data(), bytes.size());
}

}  // namespace Terminal
