#include "console/poll_key.h"

#include <gtest/gtest.h>

#include <vector>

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
