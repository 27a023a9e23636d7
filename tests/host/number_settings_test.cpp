// Every whole number a user gives the programs is read by one reader: morvik-render's --steps,
// MORVIK_SPEED and MORVIK_GIF_ENCODERS take the same texts, each within its own range; and every
// line on standard error begins with the name of the program that writes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/count_text.h"
#include "base/program_name.h"
#include "host_live/speed_setting.h"
#include "machine/warnings.h"
#include "render/batch_failure.h"
#include "render/gif_animation.h"
#include "render/render_options.h"

namespace {

// The value morvik-render's --steps takes from the text, if any.
std::optional<uint64_t> steps_of(const char* text) {
    std::vector<std::string> words = {"morvik-render", "--steps", text, "-o", "pic.tga"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    const RenderOptions::ArgumentReading reading =
        RenderOptions::parse_arguments(static_cast<int>(argv.size()), argv.data());
    if (!reading.problem.empty()) return std::nullopt;
    return reading.request.steps;
}

std::optional<uint64_t> speed_of(const char* text) {
    uint64_t speed = 0;
    if (!SpeedSetting::parse(text, speed)) return std::nullopt;
    return speed;
}

std::optional<uint64_t> encoders_of(const char* text) {
    uint64_t count = 0;
    if (!GifAnimation::read_encoder_count(text, count)) return std::nullopt;
    return count;
}

// What a reader with that range must make of a count (nullopt: no count at all).
std::optional<uint64_t> within(std::optional<uint64_t> count, uint64_t low, uint64_t high) {
    if (count && *count >= low && *count <= high) return count;
    return std::nullopt;
}

TEST(NumberSettings, EveryReaderTakesTheSameTexts) {
    struct Case {
        const char* text;
        std::optional<uint64_t> count;
    };
    const Case cases[] = {
        {"3", 3},
        {"00003", 3},  // padded to a width
        {"+3", 3},
        {"0", 0},
        {"000", 0},
        {"16", 16},
        {"17", 17},
        {"0.5k", 500},
        {".5k", 500},
        {"30k", 30000},
        {"3e4", 30000},
        {"1.6e1", 16},
        {"1,000", 1000},
        {"2.5", std::nullopt},  // not whole
        {".5", std::nullopt},
        {".", std::nullopt},
        {".k", std::nullopt},
        {"k", std::nullopt},
        {"", std::nullopt},
        {"-3", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"0x10", std::nullopt},
        {"3 threads", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        uint64_t counted = 7;
        const bool read = read_count(c.text, UINT64_MAX, counted);
        EXPECT_EQ(read ? std::optional<uint64_t>(counted) : std::nullopt, c.count) << c.text;
        if (!read) {
            EXPECT_EQ(counted, 7u) << c.text << ": a value that is none changed the count";
        }
        EXPECT_EQ(steps_of(c.text), within(c.count, 0, RenderOptions::MAX_STEPS)) << c.text;
        EXPECT_EQ(speed_of(c.text), within(c.count, 1, 10'000'000'000ull)) << c.text;
        EXPECT_EQ(encoders_of(c.text), within(c.count, 0, 16)) << c.text;
    }
}

TEST(NumberSettings, SignedCountsKeepTheirRange) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {{"-32768", -32768}, {"32767", 32767}, {"+5", 5},     {"-0.5k", -500},
                          {"-3e1", -30},      {"-32769", {}},   {"32768", {}}, {"--5", {}},
                          {"-+5", {}},        {"+-5", {}},      {"-", {}},     {"", {}}};
    for (const Case& c : cases) {
        int64_t value = 7;
        const bool read = read_signed_count(c.text, -32768, 32767, value);
        EXPECT_EQ(read ? std::optional<int64_t>(value) : std::nullopt, c.value) << c.text;
    }
}

// A batch run names itself in its warnings, as in its failures and its usage errors.
TEST(NumberSettings, WarningsBeginWithTheProgramsOwnName) {
    const char* const names[] = {"morvik", "morvik-render"};
    for (const char* name : names) {
        if (std::string(name) == "morvik")
            set_program_name(name);
        else
            BatchFailure::select(name);
        testing::internal::CaptureStderr();
        Machine::warn("MORVIK_GIF_ENCODERS=\"%s\" is not a count", "x");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string(name) + ": MORVIK_GIF_ENCODERS=\"x\" is not a count\n");
    }
    set_program_name("morvik");
}

}  // namespace
