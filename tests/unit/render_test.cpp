/*
 * Checks the path from command-line words to a picture file, piece by piece. Argument lists go
 * through a small helper into RenderOptions::read_arguments, and the resulting request is
 * inspected field by field. Calls that end the process run as death tests, which match the exit
 * status and the text on standard error. The helpers for counts, frame names and terminal text are
 * driven by tables of input and expected output. PNG files are decoded again with libpng and
 * compared by index and palette, not by file bytes; the scaling test takes its picture from the
 * shared pixel memory in Machine::video.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/count_text.h"
#include "base/printable_text.h"
#include "base/program_name.h"
#include "base/thousands.h"
#include "machine/video.h"
#include "render/name_pattern.h"
#include "render/png_file.h"
#include "render/render_options.h"
#include "render/still_writers.h"
#include "work_directory.h"

namespace {

using ColourMapChoice::ColourMap;
using RenderOptions::OutputFormat;
using RenderOptions::RenderRequest;

// getopt_long rearranges argv, so every call gets its own modifiable copy.
// Reads the arguments as morvik-render does, which names itself first thing.
RenderRequest read(std::vector<std::string> args) {
    set_program_name("morvik-render");
    args.insert(args.begin(), "morvik-render");
    // The pointers lead into the strings of args, so they are taken after the program name is
    // inserted: an insertion moves the strings and would leave earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    // argv ends in a null pointer by convention, and the count passed below leaves it out.
    argv.push_back(nullptr);
    // The argument strings die when this function returns, so the request must hold its own copies
    // of the names it keeps.
    return RenderOptions::read_arguments(static_cast<int>(args.size()), argv.data());
}

// Gives just the two required options, so every other field shows its default. The start 0x50000
// is 327680 in decimal, the number the help text must mention.
TEST(RenderOptions, DefaultsLeaveMorviksOwnSettings) {
    const RenderRequest request = read({"--steps", "10", "-o", "a.tga"});
    EXPECT_EQ(request.settings.picture_type, ORIGINAL_PSET);
    EXPECT_EQ(request.settings.x_multiplier, 1);
    EXPECT_EQ(request.settings.y_multiplier, 1);
    EXPECT_EQ(request.palette.kind, ColourMap::GAMMA);
    EXPECT_EQ(request.start, 0x50000u);
    EXPECT_EQ(request.steps, 10u);
    EXPECT_EQ(request.output, "a.tga");
    EXPECT_EQ(request.format, OutputFormat::TARGA);
    EXPECT_FALSE(request.stats);
    EXPECT_FALSE(request.quiet);
}

// One command line mixes the forms a value can take: joined with an equals sign, as the next word,
// with a plus sign, and as a next word that itself begins with a minus. The step count is 2^63 -
// 1, which must equal MAX_STEPS.
TEST(RenderOptions, ReadsEveryOptionAtItsLimits) {
    const RenderRequest request =
        read({"--type=4", "--x", "-32768", "--y", "+32767", "--map", "linear", "--steps",
              "9223372036854775807", "--stats", "--quiet", "--output=out/P.PNG"});
    EXPECT_EQ(request.settings.picture_type, FILLED_BOXES);
    EXPECT_EQ(request.settings.x_multiplier, -32768);
    EXPECT_EQ(request.settings.y_multiplier, 32767);
    EXPECT_EQ(request.palette.kind, ColourMap::LINEAR);
    EXPECT_EQ(request.steps, RenderOptions::MAX_STEPS);
    EXPECT_EQ(request.output, "out/P.PNG");
    EXPECT_EQ(request.format, OutputFormat::PNG);
    EXPECT_TRUE(request.stats);
    EXPECT_TRUE(request.quiet);

    // The first command line gave no --scale, so this is the default. The next three reach the
    // upper limit and show that GIFs and numbered PNG frames take a scale as well as stills.
    EXPECT_EQ(request.scale, 1);
    EXPECT_EQ(read({"--steps", "1", "-o", "a.png", "--scale", "16"}).scale, 16);
    EXPECT_EQ(read({"--steps", "1", "-o", "a.GIF", "--scale", "2"}).scale, 2);
    EXPECT_EQ(read({"--steps", "1", "-o", "f%d.png", "--scale", "3"}).scale, 3);

    // Zero steps is a valid request, and --raw overrides the format that .tga would choose. The
    // options also come in another order than above.
    const RenderRequest again = read({"-o", "x.tga", "--steps", "0", "--map", "gamma", "--raw"});
    EXPECT_EQ(again.steps, 0u);
    EXPECT_EQ(again.palette.kind, ColourMap::GAMMA);
    EXPECT_EQ(again.format, OutputFormat::RAW);
}

TEST(RenderOptions, PaletteNamesAMapOrAFileAndStartTakesEveryState) {
    const RenderRequest linear =
        read({"--palette", "linear", "--start", "0", "--steps", "1", "-o", "a.png"});
    EXPECT_EQ(linear.palette.kind, ColourMap::LINEAR);
    EXPECT_EQ(linear.start, 0u);
    EXPECT_EQ(linear.width, 320);
    EXPECT_EQ(linear.height, 200);
    // 16 and 8192 are the smallest and largest side; the error table further down refuses 15 and
    // 8193.
    const RenderRequest sized = read({"--size", "16x8192", "--steps", "1", "-o", "a.gif"});
    EXPECT_EQ(sized.width, 16);
    EXPECT_EQ(sized.height, 8192);
    // The classic size takes any scale; another size only its own pixels.
    EXPECT_EQ(read({"--size", "320x200", "--scale", "3", "--steps", "1", "-o", "a.png"}).scale, 3);
    // An explicit scale of 1 goes with any size, while the error table refuses 640x400 with a
    // scale of 2.
    EXPECT_EQ(read({"--size", "17x16", "--scale", "1", "--steps", "1", "-o", "a.png"}).scale, 1);
    // The last of --map and --palette counts.
    const RenderRequest fire = read({"--map", "linear", "--palette", "fire", "--start", "16777215",
                                     "--steps", "1", "-o", "a.png"});
    // Gamma and linear have kinds of their own. A computed map such as fire arrives as OWN_COLOURS
    // with its 256 entries already filled in, and palette_name keeps the word that was given.
    EXPECT_EQ(fire.palette.kind, ColourMap::OWN_COLOURS);
    EXPECT_EQ(fire.palette_name, "fire");
    EXPECT_EQ(fire.start, 16777215u);
    // Entry 85 is a third of the way up the fire map, where red has reached 255.
    EXPECT_EQ(fire.palette.own[85][0], 255);
    // The same rule with the options swapped: a later --map replaces the colours --palette chose.
    EXPECT_EQ(
        read({"--palette", "ice", "--map", "gamma", "--steps", "1", "-o", "a.png"}).palette.kind,
        ColourMap::GAMMA);

    // The fixture directory is a macro holding a string literal, so the path does not depend on
    // where the test is started.
    const std::string file = std::string(MORVIK_TEST_FIXTURES) + "/four-seasons.gpl";
    const RenderRequest seasons = read({"--palette", file, "--steps", "1", "-o", "a.png"});
    EXPECT_EQ(seasons.palette.kind, ColourMap::OWN_COLOURS);
    EXPECT_EQ(seasons.palette_name, file);
    // These are the green of the first colour, 34 139 34, and the blue of the last, 230 240 250.
    // Together they show that the stretched palette reaches both ends of the table.
    EXPECT_EQ(seasons.palette.own[0][1], 139);
    EXPECT_EQ(seasons.palette.own[255][2], 250);
}

TEST(RenderOptions, ExtensionChoosesTheFormatInAnyCase) {
    struct Case {
        const char* name;
        bool raw;
        OutputFormat format;
    };
    // The row dir.png/A.TgA shows that the ending of the file name counts and not a dot in a
    // directory. With raw set the ending is ignored, so even a name without one is accepted.
    const Case cases[] = {
        {"a.tga", false, OutputFormat::TARGA}, {"dir.png/A.TgA", false, OutputFormat::TARGA},
        {"a.PNG", false, OutputFormat::PNG},   {"a.raw", false, OutputFormat::RAW},
        {"a.Raw", false, OutputFormat::RAW},   {"a.png", true, OutputFormat::RAW},
        {"picture", true, OutputFormat::RAW},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderOptions::format_of(c.name, c.raw), c.format) << c.name;
}

TEST(RenderOptions, TheNameChoosesStillAnimationOrNumberedFrames) {
    // A .gif name makes an animation without any further option. The hold of 0.125 seconds is 12.5
    // hundredths and is rounded up to 13.
    const RenderRequest gif = read({"--steps", "3M", "-o", "walk.GIF", "--frames", "1e3",
                                    "--spacing", "log", "--fps", "30", "--hold", "0.125"});
    EXPECT_EQ(gif.kind, RenderOptions::OutputKind::GIF);
    EXPECT_EQ(gif.output, "walk.GIF");
    EXPECT_EQ(gif.steps, 3000000u);
    EXPECT_EQ(gif.frames, 1000u);
    EXPECT_EQ(gif.spacing, FrameSchedule::Spacing::LOG);
    EXPECT_EQ(gif.fps, 30u);
    EXPECT_EQ(gif.hold_hundredths, 13u);

    // The output name is a pattern even when it holds no frame number, so %% has already become a
    // single percent sign in request.output.
    const RenderRequest defaults = read({"--steps", "10", "-o", "100%%.gif"});
    EXPECT_EQ(defaults.kind, RenderOptions::OutputKind::GIF);
    EXPECT_EQ(defaults.output, "100%.gif");
    EXPECT_EQ(defaults.frames, 100u);
    EXPECT_EQ(defaults.spacing, FrameSchedule::Spacing::LINEAR);
    EXPECT_EQ(defaults.fps, 25u);
    EXPECT_EQ(defaults.hold_hundredths, 200u);

    // A video takes the GIF's options but the hold; each extension its own codec.
    const struct {
        const char* name;
        RenderOptions::VideoFormat video;
    } videos[] = {{"walk.mp4", RenderOptions::VideoFormat::MP4},
                  {"walk.WebM", RenderOptions::VideoFormat::WEBM},
                  {"d.gif/walk.MKV", RenderOptions::VideoFormat::MKV}};
    for (const auto& v : videos) {
        const RenderRequest video = read({"--steps", "3M", "-o", v.name, "--frames", "60",
                                          "--spacing", "log", "--fps", "30", "--scale", "3"});
        EXPECT_EQ(video.kind, RenderOptions::OutputKind::VIDEO) << v.name;
        EXPECT_EQ(video.video, v.video) << v.name;
        EXPECT_EQ(video.output, v.name);
        EXPECT_EQ(video.frames, 60u);
        EXPECT_EQ(video.fps, 30u);
        EXPECT_EQ(video.scale, 3);
    }

    // With a frame number in the name, the request carries a parsed pattern, from which a file
    // name is made for each frame: frame 7 at width 4 gives 0007.
    const RenderRequest numbered = read({"--steps", "10", "-o", "frames/walk-%04d.PNG"});
    EXPECT_EQ(numbered.kind, RenderOptions::OutputKind::NUMBERED);
    EXPECT_EQ(numbered.format, OutputFormat::PNG);
    EXPECT_EQ(NamePattern::file_name(numbered.pattern, 7), "frames/walk-0007.PNG");
    // --raw makes raw frames of any name, a .gif one too; without a number it is a still.
    EXPECT_EQ(read({"--steps", "1", "--raw", "-o", "f%d.gif"}).format, OutputFormat::RAW);
    // Raw output has no animated form, so --raw together with a .gif name and no frame number
    // falls back to a single still.
    const RenderRequest raw_still = read({"--steps", "1", "--raw", "-o", "a.gif"});
    EXPECT_EQ(raw_still.kind, RenderOptions::OutputKind::STILL);
    EXPECT_EQ(raw_still.format, OutputFormat::RAW);
}

TEST(RenderOptions, CountsTakeSuffixesAndScientificNotation) {
    struct Case {
        const char* text;
        bool valid;
        uint64_t value;
    };
    // A count must come out whole: 2.5k is 2500, but 1.2345k would be 1234.5 and is refused. A
    // suffix and an exponent exclude each other, and suffixes are case-sensitive, so 1K and 1m
    // fail. A zero stays zero under any exponent, while 1e41 is too large. The row
    // 9.223372036854775807e18 must be exact to the last digit; a double would round it to 2^63,
    // one beyond the limit. Commas must group the whole part completely or be absent.
    const Case cases[] = {
        {"0", true, 0},
        {"+42", true, 42},
        {"007", true, 7},
        {"3000000", true, 3000000},
        {"3M", true, 3000000},
        {"1k", true, 1000},
        {"2.5k", true, 2500},
        {"1.50k", true, 1500},
        {"0.001k", true, 1},
        {"20G", true, 20000000000},
        {"9T", true, 9000000000000},
        {"1e6", true, 1000000},
        {"1E6", true, 1000000},
        {"1e+6", true, 1000000},
        {"2.5e3", true, 2500},
        {"0e40", true, 0},
        {"0e41", true, 0},
        {"0.000e99999999999999999999", true, 0},
        {"0k", true, 0},
        {"9223372036854775807", true, 9223372036854775807u},
        {"9.223372036854775807e18", true, 9223372036854775807u},
        {"9223372036854775808", false, 0},
        {"9.3e18", false, 0},
        {"10000000T", false, 0},
        {"1e41", false, 0},
        {"99999999999999999999999", false, 0},
        {"0.5", false, 0},
        {"1.2345k", false, 0},
        {"1e-3", false, 0},
        {"1e3k", false, 0},
        {"1K", false, 0},
        {"1m", false, 0},
        {"1kk", false, 0},
        {"-1", false, 0},
        {"", false, 0},
        {"k", false, 0},
        {".5k", true, 500},
        {".", false, 0},
        {".e3", false, 0},
        {"1.", false, 0},
        {"1.k", false, 0},
        {"1e", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
        {"++1", false, 0},
        // Digits grouped in threes, as --stats prints them.
        {"1,234,567", true, 1234567},
        {"+1,000", true, 1000},
        {"1,234.5k", true, 1234500},
        {"9,223,372,036,854,775,807", true, 9223372036854775807u},
        {"9,223,372,036,854,775,808", false, 0},
        {"1,23", false, 0},
        {"1234,567", false, 0},
        {"1,2345", false, 0},
        {",123", false, 0},
        {"123,", false, 0},
        {"1,,234", false, 0},
        {"1.2,5k", false, 0},
        {"1e1,000", false, 0},
    };
    for (const Case& c : cases) {
        // The starting value matches no row, so a call that reports success without storing a
        // result is caught. After a refusal the value is not looked at.
        uint64_t value = 12345;
        EXPECT_EQ(read_count(c.text, RenderOptions::MAX_STEPS, value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The second argument is the largest count accepted, itself included: 10k is exactly
    // MAX_FRAMES, and one more fails.
    uint64_t frames = 0;
    EXPECT_TRUE(read_count("10k", RenderOptions::MAX_FRAMES, frames));
    EXPECT_EQ(frames, 10000u);
    EXPECT_FALSE(read_count("10001", RenderOptions::MAX_FRAMES, frames));
}

TEST(Thousands, CountsAreGroupedInThreesAndReadBackAsShown) {
    // The rows sit on both sides of the first comma, 999 and 1,000, and end at the largest 64-bit
    // value, where the grouping needs six commas.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {100000000, "100,000,000"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(with_thousands(value), text);
        // Starts at 1 so that the row for 0 passes only if read_count really stores a zero.
        uint64_t read_back = 1;
        EXPECT_TRUE(read_count(text, UINT64_MAX, read_back)) << text;
        EXPECT_EQ(read_back, value) << text;
    }
}

// Parses a pattern that is expected to be valid. A complaint from NamePattern::read is recorded as
// a failure with the name, but the test goes on with whatever pattern came back.
NamePattern::Pattern pattern_of(const char* name) {
    std::string problem;
    const NamePattern::Pattern pattern = NamePattern::read(name, problem);
    EXPECT_EQ(problem, "") << name;
    return pattern;
}

TEST(NamePattern, FrameNumbersAsPrintfWritesThem) {
    struct Case {
        const char* pattern;
        uint32_t frame;
        const char* name;
    };
    // The width is a minimum: %04d writes 7 as 0007 but lets 10000 keep its five digits. Without
    // the leading zero the padding is blanks. In %%%d%%.png the text splits into %%, %d and %%,
    // which gives %3%.png for frame 3. The number may also stand in a directory name.
    const Case cases[] = {
        {"walk-%04d.png", 7, "walk-0007.png"},
        {"walk-%04d.png", 10000, "walk-10000.png"},
        {"%d.tga", 12, "12.tga"},
        {"f%3d.raw", 5, "f  5.raw"},
        {"f%0d.raw", 5, "f5.raw"},
        {"%%%d%%.png", 3, "%3%.png"},
        {"dir-%02d/p.png", 4, "dir-04/p.png"},
        {"plain.png", 9, "plain.png"},
        {"50%%.png", 1, "50%.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamePattern::file_name(pattern_of(c.pattern), c.frame), c.name) << c.pattern;
    // A doubled percent sign is plain text and does not make a name numbered.
    EXPECT_FALSE(pattern_of("50%%.png").numbered);
    EXPECT_TRUE(pattern_of("%d").numbered);
}

TEST(PrintableText, EscapesWhatATerminalWouldNotShowAsItIs) {
    struct Case {
        std::string text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain name.tga", "plain name.tga"},
        {"a\nb", "a\\nb"},
        {"line\nbreak\r\t", "line\\nbreak\\r\\t"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"\x7f", "\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8"},
        {"\xc2\x9b", "\\u009b"},                       // a C1 control (CSI) in UTF-8
        {"\xff\xfe", "\\xff\\xfe"},                    // never UTF-8
        {"\xc3", "\\xc3"},                             // cut short
        {"\xc3(", "\\xc3("},                           // a lead byte without its continuation
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"\x80", "\\x80"},                             // a lone continuation byte
        // Characters that show as nothing or turn the text around: a name with U+202E in it
        // would read backwards. Their neighbours just inside and outside each range stay.
        {"A\xe2\x80\xaeGPJ.TGA", "A\\u202eGPJ.TGA"},     // right-to-left override
        {"\xe2\x80\x8e\xe2\x80\x8f", "\\u200e\\u200f"},  // the two marks
        {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "\\u202a\\u2066\\u2069"},  // embedding, isolates
        {"\xd8\x9c", "\\u061c"},                                            // Arabic letter mark
        {"\xe2\x80\x8b\xe2\x80\x8d", "\\u200b\\u200d"},  // zero width space, joiner
        {"\xe2\x81\xa0\xe2\x81\xa4", "\\u2060\\u2064"},  // word joiner, invisible plus
        {"BOM\xef\xbb\xbf", "BOM\\ufeff"},               // byte order mark
        {"\xc2\xad", "\\u00ad"},                         // soft hyphen
        {"\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},  // line, paragraph separator
        {"\xf3\xa0\x80\x81\xf3\xa0\x81\xbf", "\\U000e0001\\U000e007f"},  // tags
        // Beside the ranges: U+200A, U+202F, U+2065, U+00A0, U+00AE, U+FEFE.
        {"\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0\xc2\xae\xef\xbb\xbe",
         "\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0\xc2\xae\xef\xbb\xbe"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable_text(c.text), c.shown) << c.shown;
}

TEST(RenderOptionsDeathTest, NoArgumentsIsAUsageErrorWithStatus2) {
    // The argument list holds just the program name here. Status 2 sets this case apart from the
    // status 1 of a bad option. The expected text is a regular expression, hence the escaped
    // brackets.
    EXPECT_EXIT(read({}), testing::ExitedWithCode(2),
                "^Usage: morvik-render --steps N -o FILE \\[OPTION\\]...\n"
                "Try 'morvik-render --help' for more information.\n$");
}

TEST(RenderOptionsDeathTest, VersionPrintsOneLineAndExits0) {
    // The statement runs in a child process, so redirecting its output leaves the test program's
    // own streams alone. Status 3 for a failed redirection cannot be mistaken for the expected 0.
    EXPECT_EXIT(
        {
            // The version line goes to standard output; the test sees it on standard error.
            if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) std::exit(3);
            read({"--version"});
        },
        testing::ExitedWithCode(0), std::string("^morvik-render ") + MORVIK_VERSION + "\n$");
}

TEST(RenderOptionsDeathTest, BadOrMissingOptionsEndWithOneLineAndStatus1) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // regular expression for the whole line on standard error
    };
    // A complete, valid command line. Appended to a faulty option, it leaves that option as the
    // one thing wrong, so a message about missing options cannot hide the one being tested.
    const std::string ok_tail[] = {"--steps", "1", "-o", "a.tga"};
    // The list is taken by value, so the tail is added to a copy. It goes last, which also places
    // the stray words of some rows ahead of valid options.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), std::begin(ok_tail), std::end(ok_tail));
        return args;
    };
    // Rows that concern --steps, -o or another output format spell out their whole command line
    // instead of using the tail. A literal backslash in a message is written as four: the compiler
    // halves them and the regular expression halves them again. The refusals include shortened
    // names such as --st and a value given to a plain switch. For f%d.bmp the message names
    // f1.bmp, the pattern filled in with frame 1. An option that does not suit the output is
    // refused even at a harmless value, as --scale 1 is for TARGA.
    const Case cases[] = {
        {with({"--type", "5"}), "bad value '5' for --type: .* from 0 to 4"},
        {with({"--type", "-1"}), "bad value '-1' for --type"},
        {with({"--type", "2x"}), "bad value '2x' for --type"},
        {with({"--x", "40000"}), "bad value '40000' for --x: .* from -32768 to 32767"},
        {with({"--y", "-32769"}), "bad value '-32769' for --y"},
        {with({"--y", ""}), "bad value '' for --y"},
        {with({"--map", "foo"}), "bad value 'foo' for --map: it must be gamma or linear"},
        {with({"--map", "Gamma"}), "bad value 'Gamma' for --map"},
        {with({"--map", "fire"}), "bad value 'fire' for --map: it must be gamma or linear"},
        {with({"--size", "15x200"}),
         "bad value '15x200' for --size: it must be WIDTHxHEIGHT, each a whole number from 16 "
         "to 8192, such as 1920x1080"},
        {with({"--size", "320x8193"}), "bad value '320x8193' for --size"},
        {with({"--size", "320"}), "bad value '320' for --size"},
        {with({"--size", "+320x200"}), "bad value '\\+320x200' for --size"},
        {with({"--size", "320x200x1"}), "bad value '320x200x1' for --size"},
        {with({"--size", "320X200"}), "bad value '320X200' for --size"},
        {with({"--size", "x200"}), "bad value 'x200' for --size"},
        {{"--steps", "1", "--size", "640x400", "--scale", "2", "-o", "a.png"},
         "--scale enlarges the classic 320x200 picture: with --size, paint the size you want"},
        {with({"--start", "16777216"}), "bad value '16777216' for --start: .* 0 to 16777215"},
        {with({"--start", "-1"}), "bad value '-1' for --start"},
        {with({"--start", "1.5"}), "bad value '1.5' for --start"},
        {with({"--palette", "no-such.gpl"}),
         "cannot read the palette file 'no-such.gpl': No such file or directory \\(--palette "
         "takes gamma, linear, cubehelix, fire, ice or a GIMP palette file\\)"},
        {with({"--palette", "/"}), "cannot read the palette file '/': not a plain file"},
        {with({"--palette", "/dev/null"}), "cannot read the palette file '/dev/null': not a"},
        {with({"--palette", std::string(MORVIK_TEST_FIXTURES) + "/bad-line.gpl"}),
         "bad palette file '.*/bad-line.gpl', line 3: a colour is red, green and blue"},
        {{"--steps", "-1", "-o", "a.tga"}, "bad value '-1' for --steps: .* 9223372036854775807"},
        {{"--steps", "abc", "-o", "a.tga"}, "bad value 'abc' for --steps"},
        {{"--steps", "9223372036854775808", "-o", "a.tga"}, "bad value '9223372036854775808'"},
        {{"--steps", "1 ", "-o", "a.tga"}, "bad value '1 ' for --steps"},
        {{"-o", "a.tga"}, "missing --steps"},
        {{"--steps", "1"}, "missing -o FILE"},
        {{"--steps", "1", "-o", "a.bmp"}, "cannot tell the format of 'a.bmp'"},
        {{"--steps", "1", "-o", "tga"}, "cannot tell the format of 'tga'"},
        {{"--steps", "1", "-o", ""}, "bad value '' for -o"},
        {{"--steps", "1", "-o"}, "option '-o' needs a value"},
        {{"-o", "a.tga", "--steps"}, "option '--steps' needs a value"},
        {with({"--colour"}), "unknown option '--colour'"},
        {with({"-z"}), "unknown option '-z'"},
        {with({"-\xc3x"}), "unknown option '-\\\\xc3'"},
        {with({"--st"}), "unknown option '--st'"},
        {with({"--stats=yes"}), "unknown option '--stats=yes'"},
        {with({"extra"}), "unexpected argument 'extra'"},
        {with({"x\x7f\n"}), "unexpected argument 'x\\\\x7f\\\\n'"},
        // Arguments are shown escaped, whatever bytes they hold.
        {with({"--map", "gam\nma"}), "bad value 'gam\\\\nma' for --map"},
        {with({"--x", "\x1b[31m"}), "bad value '\\\\x1b\\[31m' for --x"},
        {with({"--\xff"}), "unknown option '--\\\\xff'"},
        // Animations.
        {{"--steps", "1", "-o", "a.gif", "--frames", "0"},
         "bad value '0' for --frames: .* 1 to 10000"},
        {{"--steps", "1", "-o", "a.gif", "--frames", "10001"}, "bad value '10001' for --frames"},
        {{"--steps", "1", "-o", "a.gif", "--frames", "2.5"}, "bad value '2.5' for --frames"},
        {{"--steps", "1", "-o", "a.gif", "--fps", "500"}, "bad value '500' for --fps: .* 1 to 100"},
        {{"--steps", "1", "-o", "a.gif", "--fps", "0"}, "bad value '0' for --fps"},
        {{"--steps", "1", "-o", "a.gif", "--spacing", "cubic"},
         "bad value 'cubic' for --spacing: it must be linear or log"},
        {{"--steps", "1", "-o", "a.gif", "--hold", "-1"}, "bad value '-1' for --hold"},
        {{"--steps", "1", "-o", "a.gif", "--hold", "601"}, "bad value '601' for --hold"},
        {{"--steps", "1", "-o", "a.gif", "--hold", "inf"}, "bad value 'inf' for --hold"},
        {{"--steps", "1", "-o", "a.gif", "--hold", "1e1"}, "bad value '1e1' for --hold"},
        {{"--steps", "1", "-o", "a.png", "--frames", "5"}, "--frames needs frames to make"},
        {{"--steps", "1", "-o", "a.tga", "--spacing", "log"}, "--spacing needs frames to make"},
        {{"--steps", "1", "-o", "f%d.png", "--fps", "30"}, "--fps times a GIF animation"},
        {{"--steps", "1", "-o", "a.raw", "--hold", "1"}, "--hold times a GIF animation"},
        // Output names are patterns: one frame number at most, %% for a percent sign.
        {{"--steps", "1", "-o", "f%d-%d.png"}, "bad value 'f%d-%d.png' for -o: it holds two"},
        {{"--steps", "1", "-o", "f%s.png"}, "bad value 'f%s.png' for -o: '%s' is not a frame"},
        {{"--steps", "1", "-o", "f%-4d.png"}, "bad value 'f%-4d.png' for -o: '%-' is not"},
        {{"--steps", "1", "-o", "f%5.2d.png"}, "bad value .* for -o: '%5.' is not a frame"},
        {{"--steps", "1", "-o", "f%021d.png"}, "bad value .* for -o: the frame number's width"},
        {{"--steps", "1", "-o", "50%.png"}, "bad value '50%.png' for -o: '%.' is not a frame"},
        {{"--steps", "1", "-o", "a.png%"}, "bad value 'a.png%' for -o: a % ends the name"},
        {{"--steps", "1", "-o", "f%04d.gif"}, "bad value 'f%04d.gif' for -o: numbered frames"},
        {{"--steps", "1", "-o", "f%04d.mp4"}, "bad value 'f%04d.mp4' for -o: numbered frames"},
        // A video plays once: nothing to hold before it starts over.
        {{"--steps", "1", "-o", "a.webm", "--hold", "1"}, "--hold keeps a GIF on its last frame"},
        {{"--steps", "1", "-o", "f%d.bmp"}, "cannot tell the format of 'f1.bmp'"},
        // Scaling: PNG and GIF only; TARGA and raw files keep a pixel a picture pixel.
        {{"--steps", "1", "-o", "a.png", "--scale", "0"}, "bad value '0' for --scale: .* 1 to 16"},
        {{"--steps", "1", "-o", "a.gif", "--scale", "17"}, "bad value '17' for --scale"},
        {{"--steps", "1", "-o", "a.png", "--scale", "2x"}, "bad value '2x' for --scale"},
        {{"--steps", "1", "-o", "a.tga", "--scale", "2"}, "--scale enlarges .png, .gif and video"},
        {{"--steps", "1", "-o", "f%d.TGA", "--scale", "1"}, "--scale enlarges .png, .gif and"},
        {{"--steps", "1", "-o", "a.png", "--raw", "--scale", "4"}, "--scale enlarges .png"},
    };
    for (const Case& c : cases) {
        // Each row needs a child process of its own because read ends the process on an error. The
        // failure text prints two arguments, so every row must have at least two.
        EXPECT_EXIT(read(c.args), testing::ExitedWithCode(1),
                    std::string("^morvik-render: ") + c.message + ".*\n$")
            << c.args[0] << " " << c.args[1];
    }
}

TEST(RenderOptionsDeathTest, HelpListsEveryOptionAndExits0) {
    // A failed redirection exits with 2 so that it does not pass as the 0 expected of --help.
    EXPECT_EXIT(
        {
            // Keeps the help out of the test log; the text itself is checked below.
            if (std::freopen("/dev/null", "w", stdout) == nullptr) std::exit(2);
            read({"--help"});
        },
        testing::ExitedWithCode(0), "");
    // Apart from option names, the list holds facts a user needs: 327680 is the default start in
    // decimal, and %04d and %% belong to the output name patterns. A new option should be added
    // here along with its help text.
    for (const char* option : {"--type",     "--x",       "--y",       "--map",
                               "--palette",  "cubehelix", ".gpl",      "--start",
                               "327680",     "--steps",   "--output",  "--raw",
                               "--stats",    "--quiet",   "--help",    "0 paints nothing",
                               "--frames",   "--spacing", "linear",    "log",
                               "--fps",      "--hold",    "--version", "--scale",
                               "hundredths", ".gif",      "%04d",      "%%",
                               "1e6",        "--size",    "WxH"})
        EXPECT_NE(std::strstr(RenderOptions::help_text(), option), nullptr) << option;
}

// A PNG file read back with the library's plain reader, with no transformation applied.
struct DecodedPng {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    // Stays empty if the file has no palette chunk, which the size check in the round-trip test
    // then reports.
    std::vector<png_color> palette;
    // One byte per pixel, row after row from the top, without padding between rows.
    std::vector<uint8_t> indices;
};

// The input for read_from_memory. It refers to the bytes without owning them, so they must outlive
// the reading; position is the offset of the next unread byte and never passes the end.
struct MemoryReader {
    const std::vector<uint8_t>& bytes;
    size_t position;
};

// The callback through which libpng fetches its input. It must deliver exactly the requested
// length or fail, as it has no way to report a short read.
void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in decode, so the copy below never
    // runs past the vector.
    if (reader->position + length > reader->bytes.size()) png_error(png, "read past the end");
    std::memcpy(out, reader->bytes.data() + reader->position, length);
    reader->position += length;
}

// Decodes a complete PNG held in memory. If libpng rejects it, the test is marked as failed and an
// empty picture comes back, so callers should check the dimensions before they index into the
// result.
DecodedPng decode(const std::vector<uint8_t>& bytes) {
    DecodedPng decoded;
    // With null handlers libpng uses its own, which print the message and jump to the point set by
    // setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes, 0};
    // Must come before the first call that can raise an error while reading. It yields 0 when set
    // up and a nonzero value when png_error jumps here, and that branch releases both structures.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the file";
        return DecodedPng{};
    }
    // Replaces the default input from a FILE, so it has to precede png_read_info, the first call
    // that reads.
    png_set_read_fn(png, &reader, read_from_memory);
    // Reads up to the start of the pixel data, which makes the header fields and the palette
    // available below.
    png_read_info(png, info);
    decoded.width = png_get_image_width(png, info);
    decoded.height = png_get_image_height(png, info);
    decoded.bit_depth = png_get_bit_depth(png, info);
    decoded.colour_type = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    // The colours pointer leads into memory owned by libpng, so the entries are copied before the
    // structures are destroyed.
    if (png_get_PLTE(png, info, &colours, &count) != 0)
        decoded.palette.assign(colours, colours + count);
    // One byte per pixel is right for 8-bit palette pictures, which the callers expect. Widening
    // to size_t first keeps the product from wrapping at 32 bits.
    decoded.indices.resize(size_t{decoded.width} * decoded.height);
    for (png_uint_32 y = 0; y < decoded.height; ++y)
        png_read_row(png, decoded.indices.data() + size_t{y} * decoded.width, nullptr);
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

TEST(PngFile, IndicesAndPaletteSurviveTheRoundTrip) {
    // Not square, so that a swap of width and height or of rows shows; every index appears.
    constexpr uint32_t WIDTH = 40, HEIGHT = 7;
    std::vector<uint8_t> indices(WIDTH * HEIGHT);
    // 37 is odd and so shares no factor with 256: the first 256 of the 280 pixels take every value
    // once. Index 37 comes at pixel 1, 74 at pixel 2.
    for (size_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<uint8_t>(k * 37 % 256);
    // Sets the extreme indices at opposite corners. No value is lost: the 0 overwritten here comes
    // again at pixel 256, and the 83 overwritten at pixel 279 also stands at pixel 23.
    indices[0] = 255;
    indices[WIDTH * HEIGHT - 1] = 0;
    uint8_t palette[256][3];
    for (int k = 0; k < 256; ++k) {
        // The components follow different rules, so exchanged channels or shifted entries show up:
        // entry 1 is 1, 254, 7 and entry 2 is 2, 253, 14.
        palette[k][0] = static_cast<uint8_t>(k);
        palette[k][1] = static_cast<uint8_t>(255 - k);
        palette[k][2] = static_cast<uint8_t>(k * 7);
    }

    const DecodedPng decoded =
        decode(PngFile::encode_indexed(indices.data(), WIDTH, HEIGHT, palette));
    EXPECT_EQ(decoded.width, WIDTH);
    EXPECT_EQ(decoded.height, HEIGHT);
    EXPECT_EQ(decoded.bit_depth, 8);
    EXPECT_EQ(decoded.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(decoded.indices, indices);
    // Stops the test on a wrong size, because the loop below indexes all 256 entries.
    ASSERT_EQ(decoded.palette.size(), 256u);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(decoded.palette[k].red, palette[k][0]) << k;
        EXPECT_EQ(decoded.palette[k].green, palette[k][1]) << k;
        EXPECT_EQ(decoded.palette[k].blue, palette[k][2]) << k;
    }
}

// A scaled PNG is the 1x picture with every pixel repeated as a block, with the same palette.
TEST(StillWriters, AScaledPngRepeatsEachPixelAsABlock) {
    // The file names below are relative, so the work directory has to be entered before the first
    // write and left after the last read.
    WorkDirectory work;
    work.enter("morvik-scale");
    // write_still gets no pixels as an argument; it takes the picture from this memory, so the
    // pattern has to be in place before the calls.
    uint8_t* pixels = Machine::video.pixels;
    // Every pixel differs from its direct neighbours, so a block shifted by one is noticed. Pixel
    // 0 is 0, pixel 1 is 7, and pixel 320, just below pixel 0, is 2240 % 251 + 1 = 233. Sums above
    // 255 wrap in the cast.
    for (int k = 0; k < 320 * 200; ++k) pixels[k] = static_cast<uint8_t>(k * 7 % 251 + k / 320);
    uint8_t colours[256][3];
    ColourMapChoice::colours_8bit(true, colours);
    StillWriters::write_still("1.png", OutputFormat::PNG, colours, 1, "--steps 1");
    // The returned count is kept because it must equal the size of the file on disk, checked
    // below.
    const uint64_t bytes =
        StillWriters::write_still("3.png", OutputFormat::PNG, colours, 3, "--steps 1");
    // Reads a whole file as bytes. One that cannot be opened gives an empty vector, which then
    // fails the size check or the decoding.
    const auto contents = [](const char* name) {
        std::vector<uint8_t> out;
        FILE* file = std::fopen(name, "rb");
        if (file == nullptr) return out;
        // The character is kept as an int so that a byte of 255 is not taken for EOF.
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            out.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
        return out;
    };
    const std::vector<uint8_t> large_file = contents("3.png");
    EXPECT_EQ(large_file.size(), bytes);
    const DecodedPng small = decode(contents("1.png"));
    const DecodedPng large = decode(large_file);
    // At scale 1 the file must hold the screen's indices themselves, which also proves the pattern
    // arrived before the enlarged copy is judged.
    EXPECT_EQ(small.indices, std::vector<uint8_t>(pixels, pixels + 320 * 200));
    // The loops below index by a width of 960 and 600 rows, so a wrong size must stop the test
    // first.
    ASSERT_EQ(large.width, 960u);
    ASSERT_EQ(large.height, 600u);
    // Integer division maps a large pixel to its source: x = 5, y = 4 gives column 1 of row 1,
    // index 321. Nine large pixels share each source pixel.
    for (uint32_t y = 0; y < 600; ++y)
        for (uint32_t x = 0; x < 960; ++x)
            ASSERT_EQ(large.indices[y * 960 + x], pixels[y / 3 * 320 + x / 3]) << x << "," << y;
    ASSERT_EQ(large.palette.size(), small.palette.size());
    // The components are compared one by one because png_color is a plain C struct without an
    // equality operator.
    for (size_t k = 0; k < small.palette.size(); ++k)
        EXPECT_TRUE(large.palette[k].red == small.palette[k].red &&
                    large.palette[k].green == small.palette[k].green &&
                    large.palette[k].blue == small.palette[k].blue)
            << k;
    work.leave_and_remove();
}

}  // namespace
