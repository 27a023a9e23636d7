/*
 * Runs command texts through OptionParser::parse and checks the two things it leaves behind: the
 * report lines on the text console and the values in a PlotSettings. A table holds each text with
 * its expected rows and settings, and one loop clears the console, parses, reads the rows back and
 * compares. Texts whose multiplier ends the process are kept apart in a death test, because parse
 * does not return for them.
 */
#include "driver/option_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/plot_settings.h"
#include "console/text_console.h"

namespace {

// The initial values are what parse must leave in place when an option is absent, so a table entry
// names only the fields its text changes, and {} demands that none has changed.
struct Expected {
    int16_t picture_type = ORIGINAL_PSET;
    bool gamma_map = true;
    int16_t x_multiplier = 1;
    int16_t y_multiplier = 1;
    std::string save_name = "";
};

struct Case {
    std::string command_text;
    std::vector<std::string> report;  // rows from the top, trailing blanks dropped
    // The state after the whole text, not after each option: "/M0 /M1" reports two rows but ends
    // with the gamma map on, hence {}.
    Expected settings;
};

const char* const BOXES = "Picture Type is BOXes with Scaling";
const char* const ORIGINAL = "Picture Type is Original PSET Version";
const char* const LINEAR = "Map is Linear Gray Scale";

const Case CASES[] = {
    {"/T3 /X12 /FPIC",
     {BOXES, "X multiplier is  12", "The save file's name is PIC!"},
     {.picture_type = 3, .x_multiplier = 12, .save_name = "PIC"}},
    {"/T", {ORIGINAL}, {}},
    {"/T7", {"Picture Type is Unknown Picture Type, Defaulting to Original"}, {}},
    {"/TX", {ORIGINAL}, {}},
    {"/T12", {"Picture Type is PSET with Scaling"}, {.picture_type = 1}},
    {"/T4", {"Picture Type is BOXes with Scaling and Fill"}, {.picture_type = 4}},
    {"/M1", {"Map is Gamma"}, {}},
    {"/M0", {LINEAR}, {.gamma_map = false}},
    {"/M2", {LINEAR}, {.gamma_map = false}},
    {"/M", {LINEAR}, {.gamma_map = false}},
    {"/MX", {LINEAR}, {.gamma_map = false}},
    {"/M0 /M1", {LINEAR, "Map is Gamma"}, {}},
    {"/X", {"X multiplier is  0"}, {.x_multiplier = 0}},
    {"/X12/Y3",
     {"X multiplier is  12", "Y multiplier is  3"},
     {.x_multiplier = 12, .y_multiplier = 3}},
    {"/Y007", {"Y multiplier is  7"}, {.y_multiplier = 7}},
    {"/M1/T3", {"Map is Gamma", BOXES}, {.picture_type = 3}},
    // Beyond 32767 the product of ten and the value so far wraps in 16 bits.
    {"/X32767", {"X multiplier is  32767"}, {.x_multiplier = 32767}},
    {"/X40000", {"X multiplier is -25536"}, {.x_multiplier = -25536}},
    {"/X65535", {"X multiplier is -1"}, {.x_multiplier = -1}},
    {"/Y65536", {"Y multiplier is  0"}, {.y_multiplier = 0}},
    {"/X99999", {"X multiplier is -31073"}, {.x_multiplier = -31073}},
    {"/FPIC.TGA", {"The save file's name is PIC!"}, {.save_name = "PIC"}},
    {"/FPIC/T3", {"The save file's name is PIC/T3!"}, {.save_name = "PIC/T3"}},
    {"/FA\\B:C\tD", {"The save file's name is A\\B:C\tD!"}, {.save_name = "A\\B:C\tD"}},
    {"/FABCDEFGHIJ /T2",
     {"The save file's name is ABCDEFGH!", "Picture Type is LINEs with Scaling"},
     {.picture_type = 2, .save_name = "ABCDEFGH"}},
    {"/FABCDEFGH/T2", {"The save file's name is ABCDEFGH!"}, {.save_name = "ABCDEFGH"}},
    {"/F.TGA", {"The save file's name is !"}, {}},
    {"/F /T1",
     {"The save file's name is !", "Picture Type is PSET with Scaling"},
     {.picture_type = 1}},
    {"/F", {"The save file's name is !"}, {}},
    {"/FONE /FTWO",
     {"The save file's name is ONE!", "The save file's name is TWO!"},
     {.save_name = "TWO"}},
    // Stray text, doubled and trailing slashes: passed over without a word.
    {"//T3", {}, {}},
    {"T3", {}, {}},
    {"-T3", {}, {}},
    {"/", {}, {}},
    {"", {}, {}},
    {"/Q1 /T3/", {BOXES}, {.picture_type = 3}},
};

TEST(OptionParser, ReportsAndSettingsForEachCommandText) {
    for (const Case& c : CASES) {
        SCOPED_TRACE("command text: " + c.command_text);
        // The console is shared by all cases; without this, rows of the previous case would be
        // read as this one's and the cursor would not start at row 1.
        TextConsole::clear();
        PlotSettings settings;
        OptionParser::parse(c.command_text, settings);

        std::vector<std::string> report;
        // Reading stops at the first empty row, so a blank line inside a report would hide
        // whatever follows it; the cursor check below would still notice.
        for (int16_t row = 1; row <= TextConsole::ROWS && !TextConsole::row_text(row).empty();
             ++row)
            report.push_back(TextConsole::row_text(row));
        EXPECT_EQ(report, c.report);
        // Each report line must end with a line break: two lines leave the cursor at row 3, column
        // 1, and a text without a report leaves it at row 1.
        EXPECT_EQ(TextConsole::screen().row, static_cast<int16_t>(c.report.size() + 1));
        EXPECT_EQ(TextConsole::screen().column, 1);

        EXPECT_EQ(settings.picture_type, c.settings.picture_type);
        EXPECT_EQ(settings.gamma_map, c.settings.gamma_map);
        EXPECT_EQ(settings.x_multiplier, c.settings.x_multiplier);
        EXPECT_EQ(settings.y_multiplier, c.settings.y_multiplier);
        EXPECT_EQ(settings.save_name, c.settings.save_name);
    }
}

// A multiplier that leaves 16 bits ends the run with status 1, and the line after the report
// names the option as typed, all its digits, wherever in the digits the building failed.
TEST(OptionParserDeathTest, AMultiplierOutOfRangeIsNamedInPlainWords) {
    // Only the last addition fails here: 3276 * 10 = 32760 still fits, and adding 8 gives 32768.
    // In "/X40000" above, the product 4000 * 10 wraps to -25536 and adding 0 is harmless, so that
    // text is accepted.
    const std::pair<std::string, std::string> cases[] = {
        {"/X32768", "/X32768"},
        {"/T3 /Y32769 /FPIC", "/Y32769"},
        {"/X0032768/Y3", "/X0032768"},
    };
    for (const auto& [command_text, option] : cases) {
        // The statement runs in a child process, so the exit does not stop the loop. EndsWith lets
        // report lines of earlier options, such as the one for /T3, come before the message.
        EXPECT_EXIT(
            {
                PlotSettings settings;
                OptionParser::parse(command_text, settings);
            },
            testing::ExitedWithCode(1),
            testing::EndsWith("morvik: " + option + " is out of range (-32768 to 32767)\n"))
            << command_text;
    }
}

}  // namespace
