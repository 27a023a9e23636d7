// The MORVIK_SPEED values the interactive run takes.
#include "host_live/speed_setting.h"

#include <gtest/gtest.h>

#include <utility>

#include "machine/pace.h"

namespace {

TEST(SpeedSetting, CountsUpToTenBillionOrMax) {
    // The range applies to the value, not the text's length: zero-padded 10000000000 still passes,
    // however many digits it has.
    const std::pair<const char*, uint64_t> good[] = {
        {"1", 1},
        {"30000", 30000},
        {"10000000000", 10'000'000'000ull},
        {"000000000030000", 30000},
        {"00000000000000000000010000000000", 10'000'000'000ull},
        {"max", Pace::UNPACED},
        // A count as every number setting takes it.
        {"+5", 5},
        {"1e5", 100000},
        {"30k", 30000},
        {"1,000", 1000}};
    for (const auto& [text, expected] : good) {
        // Starts at a number no row expects, so a parse that returns true without storing its
        // result fails.
        uint64_t speed = 7;
        EXPECT_TRUE(SpeedSetting::parse(text, speed)) << text;
        EXPECT_EQ(speed, expected) << text;
    }
    // 10000000001 is one past the limit, padded or not; 99999999999999999999 exceeds 64 bits and
    // must not wrap into range.
    for (const char* text : {"", "0", "-5", "fast", "MAX", " 5", "5 ", "10000000001",
                             "99999999999999999999", "0x10", "0000", "000010000000001", "1e11"}) {
        uint64_t speed = 7;
        EXPECT_FALSE(SpeedSetting::parse(text, speed)) << '"' << text << '"';
        // A refused text must leave the caller's value untouched.
        EXPECT_EQ(speed, 7u) << text;
    }
}

}  // namespace
