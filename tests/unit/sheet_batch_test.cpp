/*
 * Checks the text parsing behind contact sheets and batch runs, and the shrinking of a picture to
 * a smaller cell. One helper turns plain words into an argv and hands back what the option reader
 * took and what it left over; the other fills in the modes by hand, so that variations are tested
 * without a command line. The readers explain a refusal in a problem string, and the tables of bad
 * input compare that string or simply expect the refusal. The tests share no variables, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/batch_run.h"
#include "render/contact_sheet.h"
#include "render/render_modes.h"
#include "render/sheet_variation.h"

namespace {

using RenderModes::Mode;
using RenderModes::Modes;

// take_modes over its own copy of the words, the program's name first; the rest as strings.
struct Taken {
    Modes modes;
    // Copied out because the words die with the call to take; a pointer into argv would be left
    // dangling after it returns.
    std::vector<std::string> rest;
};

Taken take(std::vector<std::string> words) {
    // The name goes in before any pointer is collected: inserting moves the strings, which would
    // leave earlier data() pointers stale.
    words.insert(words.begin(), "morvik-render");
    std::vector<char*> argv;
    // The loop needs the reference, since data() of a copy would point at a string that is gone by
    // the next turn.
    for (std::string& word : words) argv.push_back(word.data());
    Taken taken;
    taken.modes = RenderModes::take_modes(static_cast<int>(argv.size()), argv.data());
    // Starts at 1 because rest[0] is the program's name, so a command line that is used up
    // entirely gives an empty rest.
    for (size_t k = 1; k < taken.modes.rest.size(); ++k)
        taken.rest.emplace_back(taken.modes.rest[k]);
    return taken;
}

TEST(RenderModes, TakesItsOptionsAndLeavesThePicturesAndTheirValues) {
    // Covers three ways to give a value: as the next word, after an equals sign and attached as in
    // -j3. In --vary=x=1..8 only the first equals sign separates, so the value keeps its own and
    // reads x=1..8.
    const Taken sheet = take({"--sheet", "4x2", "--steps", "1M", "--vary=x=1..8", "-o", "--sheet",
                              "-j3", "--cell-scale", "2"});
    EXPECT_TRUE(sheet.modes.problem.empty()) << sheet.modes.problem;
    EXPECT_EQ(sheet.modes.mode, Mode::SHEET);
    EXPECT_EQ(sheet.modes.columns, 4);
    EXPECT_EQ(sheet.modes.rows, 2);
    EXPECT_EQ(sheet.modes.vary, "x=1..8");
    EXPECT_EQ(sheet.modes.jobs, 3);
    EXPECT_EQ(sheet.modes.cell_scale, 2);
    // "-o --sheet" names a file called --sheet.
    EXPECT_EQ(sheet.rest, (std::vector<std::string>{"--steps", "1M", "-o", "--sheet"}));

    const Taken batch = take({"--batch", "-", "--jobs", "8"});
    EXPECT_EQ(batch.modes.mode, Mode::BATCH);
    EXPECT_EQ(batch.modes.batch_file, "-");
    EXPECT_EQ(batch.modes.jobs, 8);
    EXPECT_TRUE(batch.rest.empty());

    // After the bare -- the word --sheet is no longer an option, so the mode stays PICTURE and
    // both words are passed on in place.
    const Taken picture = take({"--steps", "5", "-o", "a.png", "--", "--sheet"});
    EXPECT_EQ(picture.modes.mode, Mode::PICTURE);
    EXPECT_EQ(picture.rest,
              (std::vector<std::string>{"--steps", "5", "-o", "a.png", "--", "--sheet"}));
}

TEST(RenderModes, BadValuesAndCombinationsAreOneProblemEach) {
    const struct {
        std::vector<std::string> words;
        std::string problem;
    } cases[] = {
        {{"--sheet", "4"}, "bad value '4' for --sheet: it must be COLUMNSxROWS, each from 1 to 64"},
        {{"--sheet", "65x1"}, "bad value '65x1' for --sheet"},
        {{"--sheet", "2x2", "-j", "0"},
         "bad value '0' for -j: it must be a whole number from 1 to 1024"},
        {{"--sheet", "2x2", "--cell-scale", "x"}, "bad value 'x' for --cell-scale"},
        {{"--sheet"}, "option '--sheet' needs a value"},
        {{"--vary", "x=1", "--steps", "1"}, "--vary varies the cells of a sheet"},
        {{"--cell-scale", "2"}, "--cell-scale makes the cells of a sheet smaller"},
        {{"--batch", "a", "--show", "b"}, "--show goes with none of --sheet, --batch and --show"},
        {{"--batch", "a", "--steps", "1"}, "--batch takes no other option but -j: '--steps'"},
        {{"--show", "a", "-j", "2"}, "-j runs sheets and batches on several processors"},
        {{"--steps", "1", "-j2"}, "-j runs sheets and batches on several processors"},
    };
    for (const auto& one : cases) {
        const Taken taken = take(one.words);
        // Only the start is compared, so an entry may give just the part of the message that
        // matters. An empty problem still fails, because no entry expects an empty text.
        EXPECT_EQ(taken.modes.problem.substr(0, one.problem.size()), one.problem)
            << taken.modes.problem;
    }
}

// An empty text stands for a command line without --vary, the case in which the starts are varied.
Modes vary(const std::string& text) {
    Modes modes;
    modes.mode = Mode::SHEET;
    modes.vary_given = !text.empty();
    modes.vary = text;
    return modes;
}

TEST(ContactSheet, VariationsAreListsAndRangesWithinTheCells) {
    // Ranges include both ends and may count down, as 3..1 does; lists may mix ranges and single
    // values. The two dots in my..gpl make no range, because palettes are names and not numbers.
    const struct {
        std::string vary;
        std::string name;
        std::vector<std::string> values;
    } cases[] = {
        {"x=1..4", "x", {"1", "2", "3", "4"}},
        {"xy=3..1", "xy", {"3", "2", "1"}},
        {"y=-2..1,7", "y", {"-2", "-1", "0", "1", "7"}},
        {"type=0,2..3", "type", {"0", "2", "3"}},
        {"palette=fire,my..gpl", "palette", {"fire", "my..gpl"}},
        {"start=16777214..16777215", "start", {"16777214", "16777215"}},
    };
    for (const auto& one : cases) {
        SheetVariation::Variation variation;
        std::string problem;
        ASSERT_TRUE(SheetVariation::read_variation(vary(one.vary), 8, 0, variation, problem))
            << one.vary << ": " << problem;
        EXPECT_EQ(variation.name, one.name);
        EXPECT_EQ(variation.values, one.values) << one.vary;
    }
    // The limit counts values over the whole list: 1..4,5..9 gives 4 + 5 = 9 for 8 cells, though
    // neither range is too long alone.
    const struct {
        std::string vary;
        std::string problem;
    } bad[] = {
        {"q=1", "bad value 'q=1' for --vary: it must be NAME=VALUES"},
        {"x", "--vary x needs its values"},
        {"x=1..9", "--vary gives more values than the sheet's 8 cells"},
        {"x=1..4,5..9", "--vary gives more values than the sheet's 8 cells"},
        {"x=-32768..32767", "--vary gives more values than the sheet's 8 cells"},
        {"x=1..b", "bad range '1..b' for --vary"},
        {"palette=fire,,ice", "an empty value in the list of --vary"},
    };
    for (const auto& one : bad) {
        SheetVariation::Variation variation;
        std::string problem;
        EXPECT_FALSE(SheetVariation::read_variation(vary(one.vary), 8, 0, variation, problem));
        EXPECT_EQ(problem.substr(0, one.problem.size()), one.problem) << problem;
    }
}

TEST(ContactSheet, StartsSpreadOverTheWholeRangeFromTheGivenOne) {
    SheetVariation::Variation variation;
    std::string problem;
    // Four cells divide the 2^24 states into steps of 4194304, so the second start is 327680 +
    // 4194304 = 4521984.
    ASSERT_TRUE(SheetVariation::read_variation(vary(""), 4, 327680, variation, problem));
    EXPECT_EQ(variation.name, "start");
    EXPECT_EQ(variation.values,
              (std::vector<std::string>{"327680", "4521984", "8716288", "12910592"}));
    // Past the last state the count goes on from 0; a count that does not divide 2^24 rounds
    // each offset down.
    EXPECT_EQ(SheetVariation::spread_starts(16777000, 2),
              (std::vector<uint32_t>{16777000, 8388392}));
    // The exact offsets are 5592405.33 and 11184810.67, which lose their fractions.
    EXPECT_EQ(SheetVariation::spread_starts(0, 3), (std::vector<uint32_t>{0, 5592405, 11184810}));
    // Unlike x, start may stand without values. The variation still holds four values from the
    // first call, so the reader has to replace them and not append.
    ASSERT_TRUE(SheetVariation::read_variation(vary("start"), 1, 5, variation, problem));
    EXPECT_EQ(variation.values, (std::vector<std::string>{"5"}));
}

TEST(ContactSheet, ReductionKeepsEachBlocksLargestIndexToTheEdges) {
    // 5 x 3 by 2: blocks of 2 x 2, the last column and row partial.
    const uint8_t picture[15] = {1, 0, 0, 0, 9,  //
                                 0, 0, 7, 2, 0,  //
                                 0, 3, 0, 0, 4};
    // Sizes round up, so 5 x 3 becomes 3 x 2 and needs six bytes. The block over columns 2 and 3
    // of the top two rows holds 0, 0, 7, 2 and gives 7; the corner block is the single pixel 4.
    uint8_t reduced[6] = {};
    ContactSheet::reduce_by_largest(picture, 5, 3, 2, reduced);
    EXPECT_EQ(std::vector<uint8_t>(reduced, reduced + 6), (std::vector<uint8_t>{1, 7, 9, 3, 0, 4}));
    uint8_t same[15] = {};
    ContactSheet::reduce_by_largest(picture, 5, 3, 1, same);
    EXPECT_EQ(std::vector<uint8_t>(same, same + 15), std::vector<uint8_t>(picture, picture + 15));
}

TEST(ContactSheet, TheSheetsTextGivesEachCellsRectangleAndRecipe) {
    std::vector<ContactSheet::Cell> cells;
    std::string problem;
    ASSERT_TRUE(ContactSheet::read_cells(
        "sheet 2x1 --vary x --cell-scale 1\n"
        "cell 1 320x200+4+4: --type 2 --x 1 --y 1 --palette gamma --steps 10\n"
        "cell 2 320x200+328+4: --type 2 --x 5 --y 1 --palette 'a b.gpl' --steps 10\n",
        cells, problem))
        << problem;
    // Stops the test here on a wrong count, since the lines below index cells[1].
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1].x, 328);
    EXPECT_EQ(cells[1].y, 4);
    EXPECT_EQ(cells[1].width, 320);
    EXPECT_EQ(cells[1].height, 200);
    EXPECT_EQ(cells[1].recipe, "--type 2 --x 5 --y 1 --palette 'a b.gpl' --steps 10");
    // A palette file's colours, kept for its cell.
    std::string kept = "colours 2: ";
    for (int index = 0; index < 256; ++index) kept += index == 255 ? "0a0b0c" : "000000";
    uint8_t colours[256][3] = {};
    // The colours belong to cell 2, so asking for cell 1 finds none.
    EXPECT_FALSE(ContactSheet::read_cell_colours(kept, 1, colours));
    ASSERT_TRUE(ContactSheet::read_cell_colours("cell 2 1x1+0+0: --steps 1\n" + kept, 2, colours));
    EXPECT_EQ(colours[255][0], 10);
    EXPECT_EQ(colours[255][2], 12);
    // One hex digit short of 256 whole colours is refused.
    EXPECT_FALSE(ContactSheet::read_cell_colours(kept.substr(0, kept.size() - 1), 2, colours));
    // In turn: numbering that begins at 2, a rectangle with one offset, no colon after the
    // rectangle, and no cell line.
    for (const char* text : {"cell 2 320x200+4+4: --steps 1\n", "cell 1 320x200+4: --steps 1\n",
                             "cell 1 320x200+4+4 --steps 1\n", "no cells here\n"})
        EXPECT_FALSE(ContactSheet::read_cells(text, cells, problem)) << text;
}

TEST(BatchRun, LinesSplitAsAShellSplitsThem) {
    // Inside double quotes a backslash disappears before a quote or a dollar sign but stays before
    // an ordinary letter. Empty quotes join their neighbours, and # begins a comment only at the
    // start of a word, so a#b.png stays whole.
    const struct {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"  --type 2\t--steps 1M  -o a.png ", {"--type", "2", "--steps", "1M", "-o", "a.png"}},
        {"-o 'fire walk.png'", {"-o", "fire walk.png"}},
        {"-o \"say \\\"hi\\\" \\$x \\a.png\"", {"-o", "say \"hi\" $x \\a.png"}},
        {"-o a\\ b.png", {"-o", "a b.png"}},
        {"-o it''s.png", {"-o", "its.png"}},
        {"--steps 5 -o a#b.png # a comment", {"--steps", "5", "-o", "a#b.png"}},
        {"# only a comment", {}},
        {"", {}},
    };
    for (const auto& one : cases) {
        std::vector<std::string> words;
        std::string problem;
        EXPECT_TRUE(BatchRun::split_words(one.line, words, problem)) << one.line << ": " << problem;
        EXPECT_EQ(words, one.words) << one.line;
    }
    // An open single quote, an open double quote, and a final backslash with nothing left to
    // escape.
    for (const char* bad : {"-o 'a.png", "-o \"a.png", "-o a.png\\"}) {
        std::vector<std::string> words;
        std::string problem;
        EXPECT_FALSE(BatchRun::split_words(bad, words, problem)) << bad;
        EXPECT_FALSE(problem.empty());
    }
}

TEST(BatchRun, RunsKeepTheirLineNumbersWithoutCommentsAndBlankLines) {
    const std::vector<BatchRun::Line> lines = BatchRun::read_lines(
        "# a batch\n--steps 1 -o a.png\n\n   \n--steps 2 -o 'b.png\n"
        "--steps 3 -o c.png");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].number, 2);
    EXPECT_EQ(lines[0].words, (std::vector<std::string>{"--steps", "1", "-o", "a.png"}));
    EXPECT_EQ(lines[1].number, 5);
    EXPECT_EQ(lines[1].problem, "cannot read the line: a quote is not closed");
    EXPECT_EQ(lines[2].number, 6);
    EXPECT_TRUE(lines[2].problem.empty());
}

}  // namespace
