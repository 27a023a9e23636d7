#include "console/poll_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host_headless/scripted_keys.h"
#include "machine/keyboard.h"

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
        ScriptedKeys::reset();
        ScriptedKeys::key_after(n);
        EXPECT_EQ(polls_until_key(n + 10), n) << n;
        EXPECT_EQ(ScriptedKeys::polls_made(), n);
        // Only one key: nothing follows, and the count keeps running.
        EXPECT_EQ(polls_until_key(5000), 0u);
        EXPECT_EQ(ScriptedKeys::polls_made(), n + 5000);
    }
}

TEST(ScriptedKeys, CountsPollsMadeAtEveryPointAndTheKeyIsACharacter) {
    ScriptedKeys::reset();
    ScriptedKeys::key_after(7);
    EXPECT_EQ(ScriptedKeys::polls_made(), 0u);
    for (uint64_t i = 1; i < 7; ++i) {
        EXPECT_TRUE(poll_key().empty());
        EXPECT_EQ(ScriptedKeys::polls_made(), i);
    }
    const KeyText key = poll_key();
    EXPECT_EQ(key.length, 1);
    // The next loop's first poll looks at the source again.
    EXPECT_EQ(Machine::keyboard.checks_until_input, 1);
}

TEST(ScriptedKeys, ScriptingAgainCountsFromNow) {
    ScriptedKeys::reset();
    ScriptedKeys::key_after(10);
    EXPECT_EQ(polls_until_key(4), 0u);
    ScriptedKeys::key_after(3);
    EXPECT_EQ(polls_until_key(100), 3u);
    ScriptedKeys::key_after(2);
    EXPECT_EQ(polls_until_key(100), 2u);
}

TEST(ScriptedKeys, NoScriptNeverGivesAKey) {
    ScriptedKeys::reset();
    EXPECT_EQ(polls_until_key(100000), 0u);
    ScriptedKeys::key_after(0);
    EXPECT_EQ(polls_until_key(100000), 0u);
}

TEST(ScriptedKeys, ProgressIsReportedEveryIntervalWithoutDisturbingTheKey) {
    ScriptedKeys::reset();
    reports.clear();
    ScriptedKeys::progress(1000, record_report);
    ScriptedKeys::key_after(3500);
    EXPECT_EQ(polls_until_key(10000), 3500u);
    EXPECT_EQ(reports, (std::vector<uint64_t>{1000, 2000, 3000}));
    // Reports go on after the key, counted in the same polls.
    EXPECT_EQ(polls_until_key(600), 0u);
    EXPECT_EQ(reports.back(), 4000u);
    EXPECT_EQ(ScriptedKeys::polls_made(), 4100u);

    // A null report only paces the counter.
    ScriptedKeys::progress(10, nullptr);
    ScriptedKeys::key_after(25);
    EXPECT_EQ(polls_until_key(100), 25u);
}

TEST(KeyBuffer, KeysWaitInOrderUntilTakenOrDiscarded) {
    Machine::discard_keys();
    Machine::push_key(character_key('x'));
    Machine::push_key(extended_key(SCAN_UP));
    KeyText key{};
    ASSERT_TRUE(Machine::take_key(key));
    EXPECT_EQ(key.length, 1);
    EXPECT_EQ(key.chars[0], 'x');
    ASSERT_TRUE(Machine::take_key(key));
    EXPECT_EQ(key.length, 2);
    EXPECT_EQ(key.chars[1], SCAN_UP);
    EXPECT_FALSE(Machine::take_key(key));

    // A full buffer drops further keys, as a full type-ahead buffer did.
    for (int i = 0; i < Machine::Keyboard::CAPACITY + 5; ++i)
        Machine::push_key(character_key(static_cast<unsigned char>('a' + i % 26)));
    EXPECT_EQ(Machine::keyboard.count, Machine::Keyboard::CAPACITY);
    Machine::discard_keys();
    EXPECT_FALSE(Machine::take_key(key));
}
