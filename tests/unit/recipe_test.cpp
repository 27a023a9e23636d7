// The recipe's text: written from a request and read back to the same options, quoted words
// taken as a shell takes them, and every text that is no recipe refused with its reason.
#include "render/recipe.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Recipe::text takes the step count from its second argument, since request.steps is never set
// here. Its third argument switches the animation options on. One request is changed step by step
// through the test, so every expectation also depends on the assignments before it.
TEST(Recipe, AStillAndAnAnimationWriteWhatTheirPictureDependsOn) {
    RenderOptions::RenderRequest request;
    request.settings.picture_type = 2;
    request.settings.x_multiplier = 5;
    request.settings.y_multiplier = -5;
    // Size, start and scale still have their defaults, and the expected text leaves them out.
    EXPECT_EQ(Recipe::text(request, 90001, false),
              "--type 2 --x 5 --y -5 --palette gamma --steps 90001");
    request.width = 640;
    request.height = 400;
    request.start = 7;
    // The name holds a space and an apostrophe. In the text it stands in single quotes, and the
    // apostrophe closes the quote, adds an escaped one and opens the quote again.
    request.palette_name = "my palettes/it's.gpl";
    request.frames = 30;
    request.spacing = FrameSchedule::Spacing::LOG;
    // 125 hundredths of a second come out as --hold 1.25.
    request.hold_hundredths = 125;
    EXPECT_EQ(Recipe::text(request, 12, true),
              "--type 2 --x 5 --y -5 --palette 'my palettes/it'\\''s.gpl' --size 640x400 "
              "--start 7 --steps 12 --frames 30 --spacing log --fps 25 --hold 1.25");
    // A colour cycle turns one still's palette: no time-lapse's options, --fps once.
    request.kind = RenderOptions::OutputKind::CYCLE;
    // Frames, spacing and hold keep the values set above, so their absence from the next text
    // comes from the CYCLE kind alone.
    request.cycle_frames = 16;
    EXPECT_EQ(Recipe::text(request, 12, true),
              "--type 2 --x 5 --y -5 --palette 'my palettes/it'\\''s.gpl' --size 640x400 "
              "--start 7 --steps 12 --cycle 16 --fps 25");
}

TEST(Recipe, ReadsBackTheOptionsItWrites) {
    RenderOptions::RenderRequest request;
    request.palette_name = "a b'c";
    request.scale = 3;
    Options options;
    std::string problem;
    ASSERT_TRUE(Recipe::read(Recipe::text(request, 5, false), options, problem)) << problem;
    // The pairs come in the order written, with the shell quoting around the palette name removed
    // again.
    const Options expected = {{"--type", "0"},        {"--x", "1"},     {"--y", "1"},
                              {"--palette", "a b'c"}, {"--steps", "5"}, {"--scale", "3"}};
    EXPECT_EQ(options, expected);
}

TEST(Recipe, TheLongestRecipeWrittenReadsBack) {
    // A palette file's name as long as a path may be, all quotes: each is written as four bytes.
    RenderOptions::RenderRequest request;
    // 4096 quotes at four bytes each make 16384 bytes, well within the 65536 that read accepts.
    request.palette_name = std::string(4096, '\'');
    Options options;
    std::string problem;
    ASSERT_TRUE(Recipe::read(Recipe::text(request, 5, true), options, problem)) << problem;
    // --palette follows --type, --x and --y, hence index 3; at() throws if the list is shorter.
    ASSERT_EQ(options.at(3).first, "--palette");
    EXPECT_EQ(options.at(3).second, request.palette_name);
}

TEST(Recipe, RefusesWhatIsNoRecipe) {
    // The text is a std::string so that a row can hold a NUL byte. That row gives its length, 25,
    // because a plain literal would end at the NUL. The row of MAX_TEXT + 1 blanks has no --steps
    // either, so its expected message also fixes that length is judged first.
    const struct {
        std::string text, problem;
    } cases[] = {
        {"--type 2 --x 5", "it has no --steps"},
        {"--type 2 --steps", "--steps has no value"},
        {"--steps 1 --steps 2", "--steps is given twice"},
        {"--steps 1 --palette fire --map linear",
         "--map and --palette are both given: they name the same colours"},
        {"--steps 1 -o x.png", "'-o' is not an option of a picture"},
        {"--steps 1 --from a.png", "'--from' is not an option of a picture"},
        {"--steps=1", "'--steps=1' is not an option of a picture"},
        {"--steps 1 stray", "'stray' is not an option of a picture"},
        {"--steps 1\n--type 2", "it holds a control character"},
        {std::string("--steps 1 --palette 'a\0b'", 25), "it holds a control character"},
        {"--steps 1 --palette 'a\tb'", "it holds a control character"},
        {"--steps 1 --palette a\\\rb", "it holds a control character"},
        {"--palette 'fire --steps 1", "a quote is not closed"},
        {"--steps 1 --palette fire\\", "it ends in a backslash"},
        {"", "it has no --steps"},
        {std::string(Recipe::MAX_TEXT + 1, ' '), "it is longer than 65536 bytes"},
    };
    for (const auto& c : cases) {
        Options options;
        std::string problem;
        EXPECT_FALSE(Recipe::read(c.text, options, problem)) << c.text;
        // The reason is compared in full, so any rewording in Recipe::read has to be repeated in
        // the table.
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

}  // namespace
