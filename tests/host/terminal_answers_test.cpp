// The terminal's answer to the device attributes query, read from a real (pseudo-)terminal: it is
// counted and never taken for keys, whether it comes in pieces or after the wait; keys typed
// meanwhile are kept. Each case runs in a child process of its own, with the terminal as its
// standard input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "machine/keyboard.h"
#include "terminal/terminal.h"
#include "terminal/terminal_parts.h"

namespace {

using ::testing::ExitedWithCode;

// Makes a new pseudo-terminal standard input and output; returns its other side.
int console_on_pseudo_terminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(3);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) std::_Exit(3);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    Terminal::open_input();
    if (!Terminal::reads_keys()) std::_Exit(3);
    return master;
}

void type(int master, const char* bytes) {
    if (write(master, bytes, std::char_traits<char>::length(bytes)) < 0) std::_Exit(3);
}

std::string keys_taken() {
    std::string keys;
    KeyText key{};
    while (Machine::take_key(key))
        keys.append(reinterpret_cast<const char*>(key.chars), key.length);
    return keys;
}

// Reports a mismatch on standard error and ends the child with status 1.
void expect_in_child(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::_Exit(1);
}

// Reads the terminal every millisecond for a while, as the painting loop does.
void poll_keys_for(int milliseconds) {
    for (int i = 0; i < milliseconds; ++i) {
        Terminal::read_waiting_keys();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(TerminalAnswersDeathTest, TheAnswerIsWaitedForAndAKeyTypedMeanwhileKept) {
    EXPECT_EXIT(
        {
            const int master = console_on_pseudo_terminal();
            std::thread terminal([master] {
                char query[8] = {};
                const ssize_t n = read(master, query, sizeof query);
                if (n != 3 || std::string(query, 3) != "\x1b[c") std::_Exit(2);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                type(master, "k\x1b[?63;1;2;4;6;9;15;16;22;28c");
            });
            Terminal::ask_device_attributes(2'000'000'000);
            terminal.join();
            expect_in_child(Terminal::attribute_replies() == 1, "one answer counted");
            expect_in_child(Terminal::sixel_listed(), "sixels listed");
            expect_in_child(keys_taken() == "k", "only the typed key kept");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

// A sixel terminal tells its colour registers before the device attributes that end the question.
TEST(TerminalAnswersDeathTest, TheColourRegistersAreAskedAndRead) {
    EXPECT_EXIT(
        {
            const int master = console_on_pseudo_terminal();
            std::thread terminal([master] {
                char query[32] = {};
                const ssize_t n = read(master, query, sizeof query);
                if (std::string(query, n > 0 ? n : 0) != "\x1b[?1;1;0S\x1b[c") std::_Exit(2);
                type(master, "\x1b[?1;0;1024S\x1b[?63;4c");
            });
            Terminal::ask_colour_registers(2'000'000'000);
            terminal.join();
            expect_in_child(Terminal::attribute_replies() == 1, "the attributes' answer counted");
            expect_in_child(Terminal::colour_registers() == 1024, "1024 registers");
            expect_in_child(keys_taken().empty(), "no keys");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

// A slow link: the answer comes after the wait, and in two pieces further apart than the bytes
// of a key's escape sequence ever are.
TEST(TerminalAnswersDeathTest, ALateAnswerInPiecesIsStillNoKey) {
    EXPECT_EXIT(
        {
            const int master = console_on_pseudo_terminal();
            Terminal::ask_device_attributes(20'000'000);
            expect_in_child(Terminal::attribute_replies() == 0, "no answer in time");
            type(master, "\x1b[?62;");
            poll_keys_for(80);
            type(master, "4cz");
            poll_keys_for(10);
            expect_in_child(Terminal::attribute_replies() == 1, "the late answer counted");
            expect_in_child(Terminal::sixel_listed(), "sixels listed");
            expect_in_child(keys_taken() == "z", "only the key after it taken");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

// The terminal answers the last frame's query just after the program gave it back: the restore
// waits for the answer it is owed, so that the shell never gets it typed (echoed) in.
TEST(TerminalAnswersDeathTest, AnAnswerOwedAtTheRestoreIsTakenFirst) {
    EXPECT_EXIT(
        {
            const int master = console_on_pseudo_terminal();
            Terminal::expect_attribute_replies(1);
            std::thread terminal([master] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                type(master, "\x1b[?1;2c");
            });
            Terminal::restore_input();
            terminal.join();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // What the terminal shows: an echo of the answer, had it come after the restore.
            fcntl(master, F_SETFL, O_NONBLOCK);
            char shown[64] = {};
            const ssize_t n = read(master, shown, sizeof shown - 1);
            expect_in_child(n <= 0 || std::string(shown).find("[?1;2c") == std::string::npos,
                            "the answer echoed after the restore");
            expect_in_child(Terminal::attribute_replies() == 1, "the answer counted");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

// What the terminal shows after the restore: an echo of the answer, had it come too late.
bool answer_echoed(int master) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fcntl(master, F_SETFL, O_NONBLOCK);
    char shown[64] = {};
    const ssize_t n = read(master, shown, sizeof shown - 1);
    return n > 0 && std::string(shown).find("[?1;2c") != std::string::npos;
}

// A slow link from the start: the answer to the query at start has not come when a short run
// ends. The restore still waits for it, up to its bound counted from when it was asked.
TEST(TerminalAnswersDeathTest, AStartAnswerStillOwedIsWaitedForAtTheRestore) {
    EXPECT_EXIT(
        {
            const int master = console_on_pseudo_terminal();
            Terminal::ask_device_attributes(20'000'000);
            expect_in_child(Terminal::attribute_replies() == 0, "no answer in time");
            std::thread terminal([master] {
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                type(master, "\x1b[?1;2c");
            });
            Terminal::restore_input();
            terminal.join();
            expect_in_child(!answer_echoed(master), "the answer echoed after the restore");
            expect_in_child(Terminal::attribute_replies() == 1, "the answer counted");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

// A terminal that never answers costs a long run nothing at its end.
TEST(TerminalAnswersDeathTest, AStartQueryNeverAnsweredIsNotWaitedForLater) {
    EXPECT_EXIT(
        {
            console_on_pseudo_terminal();
            Terminal::ask_device_attributes(20'000'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));
            const auto before = std::chrono::steady_clock::now();
            Terminal::restore_input();
            expect_in_child(
                std::chrono::steady_clock::now() - before < std::chrono::milliseconds(50),
                "the restore waited");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

// What the terminal was sent since the last look (the pseudo-terminal's other side).
std::string sent_to_terminal(int master) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string sent;
    char bytes[256];
    for (ssize_t n; (n = read(master, bytes, sizeof bytes)) > 0;) sent.append(bytes, n);
    return sent;
}

// The picture's frames go one at a time: on a terminal that answers the query, each frame ends
// with it and the next may go only once the answer came, or a second later when none comes; from
// then on the frames go without the query.
TEST(TerminalFramesDeathTest, AFrameWaitsForTheAnswerToTheLast) {
    EXPECT_EXIT(
        {
            const int master = console_on_pseudo_terminal();
            type(master, "\x1b[?62;4c");  // the answer to the query at start
            poll_keys_for(10);
            Terminal::begin_frames();
            expect_in_child(Terminal::frame_may_go(), "the first frame may go");
            std::string frame = "one";
            Terminal::send_frame(frame);
            expect_in_child(sent_to_terminal(master) == "one\x1b[c", "the frame and its query");
            poll_keys_for(10);
            expect_in_child(!Terminal::frame_may_go(), "no frame before the answer");
            type(master, "\x1b[?62;4c");
            poll_keys_for(10);
            expect_in_child(Terminal::frame_may_go(), "the next frame once it came");
            frame = "two";
            Terminal::send_frame(frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            expect_in_child(!Terminal::frame_may_go(), "still waiting within the second");
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            expect_in_child(Terminal::frame_may_go(), "a lost answer waited for a second");
            // An answer that late could come after the end: the frames ask no more.
            sent_to_terminal(master);
            frame = "three";
            Terminal::send_frame(frame);
            expect_in_child(sent_to_terminal(master) == "three", "no query after a lost answer");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

// The answer at start came late, slower than the restore's bound allows for: its round trip
// counts, and the frames do not ask: no answer of theirs can be in flight at the end.
TEST(TerminalFramesDeathTest, ALateStartAnswerKeepsTheFramesFromAsking) {
    EXPECT_EXIT(
        {
            const int master = console_on_pseudo_terminal();
            Terminal::ask_device_attributes(20'000'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            type(master, "\x1b[?62;4c");
            poll_keys_for(10);
            expect_in_child(Terminal::attribute_replies() == 1, "the late answer counted");
            sent_to_terminal(master);
            Terminal::begin_frames();
            expect_in_child(Terminal::frame_may_go(), "the first frame may go");
            std::string frame = "one";
            Terminal::send_frame(frame);
            expect_in_child(sent_to_terminal(master) == "one", "the frame alone");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

// A terminal that never answered the query at start gets frames without it, one after another.
TEST(TerminalFramesDeathTest, WithoutAnswersFramesGoUnconfirmed) {
    EXPECT_EXIT(
        {
            const int master = console_on_pseudo_terminal();
            Terminal::begin_frames();
            std::string frame = "one";
            Terminal::send_frame(frame);
            expect_in_child(sent_to_terminal(master) == "one", "the frame alone");
            expect_in_child(Terminal::frame_may_go(), "the next frame at once");
            std::_Exit(0);
        },
        ExitedWithCode(0), "");
}

}  // namespace
