#include "console/poll_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/terminal.h"

namespace {

// Polls until a key comes or `limit` polls were made; returns the number of the poll that gave
// the key (1-based), 0 if none came.
uint64_t polls_until_key(uint64_t limit) {
    for (uint64_t i = 1; i <= limit; ++i)
        if (!poll_key().empty()) return i;
    return 0;
}

std::vector<uint64_t> reports;
void record_report(uint64_t polls_made) {
    reports.push_back(polls_made);
}

}  // namespace

TEST(ScriptedKeys, KeyComesExactlyAtTheScriptedPoll) {
    for (uint64_t n : {1u, 2u, 3u, 1000u, 123457u}) {
        PollKey::select_source(PollKey::KeySource::SCRIPTED);
        PollKey::script_key_after(n);
        EXPECT_EQ(polls_until_key(n + 10), n) << n;
        EXPECT_EQ(PollKey::scripted_polls_made(), n);
        // Only one key: nothing follows, and the count keeps running.
        EXPECT_EQ(polls_until_key(5000), 0u);
        EXPECT_EQ(PollKey::scripted_polls_made(), n + 5000);
    }
}

TEST(ScriptedKeys, CountsPollsMadeAtEveryPointAndTheKeyIsACharacter) {
    PollKey::select_source(PollKey::KeySource::SCRIPTED);
    PollKey::script_key_after(7);
    EXPECT_EQ(PollKey::scripted_polls_made(), 0u);
    for (uint64_t i = 1; i < 7; ++i) {
        EXPECT_TRUE(poll_key().empty());
        EXPECT_EQ(PollKey::scripted_polls_made(), i);
    }
    const KeyText key = poll_key();
    EXPECT_EQ(key.length, 1);
    // The next loop's first poll looks at the source again.
    EXPECT_EQ(PollKey::calls_until_check, 1);
}

TEST(ScriptedKeys, ScriptingAgainCountsFromNow) {
    PollKey::select_source(PollKey::KeySource::SCRIPTED);
    PollKey::script_key_after(10);
    EXPECT_EQ(polls_until_key(4), 0u);
    PollKey::script_key_after(3);
    EXPECT_EQ(polls_until_key(100), 3u);
    PollKey::script_key_after(2);
    EXPECT_EQ(polls_until_key(100), 2u);
}

TEST(ScriptedKeys, NoScriptNeverGivesAKey) {
    PollKey::select_source(PollKey::KeySource::SCRIPTED);
    EXPECT_EQ(polls_until_key(100000), 0u);
    PollKey::script_key_after(0);
    EXPECT_EQ(polls_until_key(100000), 0u);
}

TEST(ScriptedKeys, ProgressIsReportedEveryIntervalWithoutDisturbingTheKey) {
    PollKey::select_source(PollKey::KeySource::SCRIPTED);
    reports.clear();
    PollKey::script_progress(1000, record_report);
    PollKey::script_key_after(3500);
    EXPECT_EQ(polls_until_key(10000), 3500u);
    EXPECT_EQ(reports, (std::vector<uint64_t>{1000, 2000, 3000}));
    // Reports go on after the key, counted in the same polls.
    EXPECT_EQ(polls_until_key(600), 0u);
    EXPECT_EQ(reports.back(), 4000u);
    EXPECT_EQ(PollKey::scripted_polls_made(), 4100u);

    // A null report only paces the counter.
    PollKey::script_progress(10, nullptr);
    PollKey::script_key_after(25);
    EXPECT_EQ(polls_until_key(100), 25u);
}

TEST(KeyDecoding, EscapeSequencesBecomeOneKeystrokeEach) {
    struct Case {
        const char* bytes;
        size_t used;
        KeyText key;
    };
    const Case cases[] = {
        {"a", 1, {1, {'a', 0}}},
        {"\x03", 1, {1, {3, 0}}},  // Ctrl+C is an ordinary key
        {"\r", 1, {1, {13, 0}}},
        {"\x1b[A", 3, {2, {0, 72}}},
        {"\x1b[B", 3, {2, {0, 80}}},
        {"\x1b[D", 3, {2, {0, 75}}},
        {"\x1b[C", 3, {2, {0, 77}}},
        {"\x1bOA", 3, {2, {0, 72}}},
        {"\x1b[1;5C", 6, {2, {0, 77}}},  // with a modifier: still the arrow
        {"\x1b[H", 3, {2, {0, 71}}},
        {"\x1b[1~", 4, {2, {0, 71}}},
        {"\x1b[F", 3, {2, {0, 79}}},
        {"\x1b[4~", 4, {2, {0, 79}}},
        {"\x1b[5~", 4, {2, {0, 73}}},
        {"\x1b[6~", 4, {2, {0, 81}}},
        {"\x1b[2~", 4, {2, {0, 82}}},
        {"\x1b[3~x", 4, {2, {0, 83}}},
        {"\x1bOP", 3, {2, {0, 59}}},
        {"\x1bOS", 3, {2, {0, 62}}},
        {"\x1b[15~", 5, {2, {0, 63}}},
        {"\x1b[17~", 5, {2, {0, 64}}},
        {"\x1b[21~", 5, {2, {0, 68}}},
        {"\x1b[23~", 5, {2, {0, 133}}},
        {"\x1b[24~", 5, {2, {0, 134}}},
        {"\x1b[[A", 4, {2, {0, 59}}},  // the Linux console's F1
        {"\x1b[99~", 5, {0, {0, 0}}},  // no code: taken and ignored
        {"\x1b[200x", 6, {0, {0, 0}}},
        {"\x1bx", 1, {1, {27, 0}}},  // Escape, then x on its own
        {"\x1b\x1b[A", 1, {1, {27, 0}}},
        {"\xc3\xa9z", 2, {1, {0xe9, 0}}},  // one UTF-8 character: one keystroke
        {"\xe2\x82\xac", 3, {1, {'?', 0}}},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes);
        KeyText key{};
        EXPECT_EQ(Terminal::decode_key(bytes, std::strlen(c.bytes), true, key), c.used)
            << c.bytes + 1;
        EXPECT_EQ(key.length, c.key.length) << c.bytes + 1;
        for (int i = 0; i < c.key.length; ++i)
            EXPECT_EQ(key.chars[i], c.key.chars[i]) << c.bytes + 1;
    }
}

TEST(KeyDecoding, ABrokenOffSequenceWaitsUnlessNothingMoreComes) {
    const char* starts[] = {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\xc3"};
    for (const char* s : starts) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(s);
        KeyText key{};
        EXPECT_EQ(Terminal::decode_key(bytes, std::strlen(s), true, key), 0u) << s + 1;
        // Nothing followed in time: the bytes are taken, and never left half read.
        EXPECT_GT(Terminal::decode_key(bytes, std::strlen(s), false, key), 0u) << s + 1;
    }
    // A lone Escape key is the character 27.
    KeyText key{};
    const unsigned char escape = 27;
    EXPECT_EQ(Terminal::decode_key(&escape, 1, false, key), 1u);
    EXPECT_EQ(key.length, 1);
    EXPECT_EQ(key.chars[0], 27);
}

TEST(PushedKeys, WaitInOrderAndTheNextPollTakesThem) {
    PollKey::select_source(PollKey::KeySource::NONE);
    EXPECT_TRUE(poll_key().empty());
    PollKey::push_key(KeyText{1, {'x', 0}});
    PollKey::push_key(KeyText{2, {0, 72}});
    KeyText first = poll_key();
    EXPECT_EQ(first.length, 1);
    EXPECT_EQ(first.chars[0], 'x');
    EXPECT_EQ(PollKey::calls_until_check, 1);
    KeyText second = poll_key();
    EXPECT_EQ(second.length, 2);
    EXPECT_EQ(second.chars[1], 72);
    EXPECT_TRUE(poll_key().empty());

    PollKey::push_key(KeyText{1, {'y', 0}});
    PollKey::discard_waiting_keys();
    EXPECT_TRUE(poll_key().empty());
}
