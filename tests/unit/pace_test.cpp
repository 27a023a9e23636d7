// The pace's schedule.
#include "machine/pace.h"

#include <gtest/gtest.h>

#include "machine/keyboard.h"

namespace {

// `checks` more keyboard checks are made, then the schedule says when all of the loop's are due.
int64_t due_after(int64_t checks, int64_t now_ns) {
    Machine::set_countdown(checks);
    Machine::keyboard.checks_until_input = 0;
    return Pace::due_ns(now_ns);
}

TEST(PaceSchedule, ChecksFallDueAtThePaceFromTheLoopsStart) {
    Pace::set_steps_per_second(1000);
    Pace::start_loop(5'000'000'000);
    EXPECT_EQ(due_after(0, 5'000'000'000), 5'000'000'000);
    // 250 checks are due a quarter of a second after the start, whenever they were made.
    EXPECT_EQ(due_after(250, 5'000'000'100), 5'250'000'000);
    EXPECT_EQ(due_after(750, 5'900'000'000), 6'000'000'000);
    // The schedule is looked at every 4 ms: 4 checks at this pace, never fewer than one.
    EXPECT_EQ(Pace::chunk_limit(), 4);
    Pace::set_steps_per_second(30);
    EXPECT_EQ(Pace::chunk_limit(), 1);
    Pace::set_steps_per_second(Pace::MAX_STEPS_PER_SECOND);
    Pace::start_loop(0);
    EXPECT_EQ(due_after(10'000'000'000ll, 0), 1'000'000'000);
}

TEST(PaceSchedule, ALongStallIsForgivenInsteadOfPaintedInABurst) {
    Pace::set_steps_per_second(1000);
    Pace::start_loop(0);
    // Ten checks are due at 10 ms; it is 2 s later: the schedule starts again from now.
    EXPECT_EQ(due_after(10, 2'000'000'000), 2'000'000'000);
    EXPECT_EQ(due_after(100, 2'000'000'000), 2'100'000'000);
}

TEST(PaceSchedule, UnpacedChecksAreNeverDue) {
    Pace::set_steps_per_second(Pace::UNPACED);
    Pace::start_loop(0);
    EXPECT_EQ(due_after(1'000'000, 1), 0);
    EXPECT_GT(Pace::chunk_limit(), int64_t{1} << 40);
}

// The start prompt waits at the default pace in an unpaced run, and only there: a paced run keeps
// its own pace, and the painting after the prompt is unpaced again.
TEST(PaceSchedule, AKeyWaitOfAnUnpacedRunKeepsTheDefaultPace) {
    const int64_t default_second = static_cast<int64_t>(Pace::DEFAULT_STEPS_PER_SECOND);
    Pace::set_steps_per_second(Pace::UNPACED);
    Pace::begin_key_wait();
    Pace::start_loop(0);
    EXPECT_EQ(due_after(default_second, 1), 1'000'000'000);
    EXPECT_EQ(Pace::chunk_limit(), default_second / 250);
    Pace::set_steps_per_second(1000);
    Pace::start_loop(0);
    EXPECT_EQ(due_after(1000, 1), 1'000'000'000);
    Pace::end_key_wait();
    Pace::set_steps_per_second(Pace::UNPACED);
    Pace::start_loop(0);
    EXPECT_EQ(due_after(1'000'000, 1), 0);
    EXPECT_GT(Pace::chunk_limit(), int64_t{1} << 40);
}

}  // namespace
