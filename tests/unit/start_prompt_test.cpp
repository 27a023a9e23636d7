/*
 * Checks the wait before plotting by scripting the poll at which a key arrives and then reading
 * the text screen. The first tests follow the marks that sweep row 20, and the later ones compare
 * the whole screen after the welcome text, the option reports and the prompt have been written in
 * the program's order. The sweep's position and the screen outlast a wait, so most cases reset
 * both first, while one test relies on the position carrying over.
 */
#include "driver/start_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/plot_settings.h"
#include "console/poll_key.h"
#include "console/text_console.h"
#include "driver/driver.h"
#include "driver/option_parser.h"
#include "host_headless/scripted_keys.h"

namespace {

const std::string PROMPT = ">>>>>>>>>>>>>>>>Any Key to Plot Picture<<<<<<<<<<<<<<<<<<<<";
// Expected on row 19 only when a save name was given.
const std::string REMINDER = "Press any key while the picture is drawing to initiate save";

// Runs one wait as the program's only one, ended by the key at poll number `passes`.
void wait_for_key_at_pass(uint64_t passes, const std::string& save_name) {
    // Without this reset a wait would go on from the column where the last one stopped, and the
    // pass numbers would no longer give the column.
    StartPrompt::reset_animation();
    ScriptedKeys::reset();
    ScriptedKeys::key_after(passes);
    StartPrompt::wait_for_start(save_name);
}

std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    // Rows are taken at full width, blanks included, so stray characters anywhere on the screen
    // show up. The length is passed because the text is bounded by the column count, not by a
    // terminator.
    for (const auto& row : TextConsole::screen().cells)
        rows.emplace_back(row, TextConsole::COLUMNS);
    return rows;
}

// A full row 20: `first` at column 1, `rest` in the other 79 columns.
std::string sweep_row(char first, char rest) {
    std::string row(TextConsole::COLUMNS, rest);
    row[0] = first;
    return row;
}

TEST(StartPrompt, OneMarkAndOnePollEachPassSweepingRow20) {
    struct Case {
        uint64_t pass;
        int16_t column;  // of the last mark
        std::string row20;
    };
    const std::string dots = sweep_row('.', '.'), colons = sweep_row(':', ':');
    // Pass p marks column (p - 1) % 80 + 1 of sweep (p - 1) / 80 + 1, so pass 161 is column 1 of
    // sweep 3. Sweeps 1 and 2 write dots, sweep 3 colons, and sweep 4 starts with a dot again.
    const Case cases[] = {
        {1, 1, "."},
        {80, 80, dots},
        {81, 1, dots},
        {160, 80, dots},
        {161, 1, sweep_row(':', '.')},
        {240, 80, colons},
        {241, 1, sweep_row('.', ':')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pass " + std::to_string(c.pass));
        TextConsole::clear();
        wait_for_key_at_pass(c.pass, "");
        EXPECT_EQ(ScriptedKeys::polls_made(), c.pass);
        EXPECT_EQ(TextConsole::row_text(20), c.row20);
        EXPECT_EQ(TextConsole::screen().row, 20);
        // After a mark in column 80 the cursor stands at 81, still on row 20: it does not wrap to
        // the next row.
        EXPECT_EQ(TextConsole::screen().column, c.column + 1);
    }
}

TEST(StartPrompt, ASecondWaitGoesOnFromTheColumnButStartsWithADot) {
    TextConsole::clear();
    wait_for_key_at_pass(161, "");  // the third sweep has begun: ":" at column 1
    // The animation is not reset here. The two new marks go to columns 2 and 3, leaving the cursor
    // at 4; they are dots, although the sweep that was cut short was writing colons.
    ScriptedKeys::key_after(2);
    StartPrompt::wait_for_start("");
    EXPECT_EQ(TextConsole::row_text(20), sweep_row(':', '.'));
    EXPECT_EQ(TextConsole::screen().column, 4);
}

std::vector<std::string> expected_grid(const std::vector<std::string>& rows) {
    std::vector<std::string> grid(TextConsole::ROWS, std::string(TextConsole::COLUMNS, ' '));
    // Entry i fills screen row i + 1 from column 1 and keeps the blanks after it. A list longer
    // than the screen would write past the grid.
    for (size_t i = 0; i < rows.size(); ++i) grid[i].replace(0, rows[i].size(), rows[i]);
    return grid;
}

std::vector<std::string> text_screen_before_graphics(const std::string& command_text) {
    // The order matters: each step writes on the screen the last one left, and the parser fills in
    // the save name that the wait receives. Three passes leave "..." at the start of row 20.
    TextConsole::clear();
    Driver::write_welcome(command_text);
    PlotSettings settings;
    OptionParser::parse(command_text, settings);
    wait_for_key_at_pass(3, settings.save_name);
    return screen_rows();
}

// Six rows, the last one blank, so what follows starts on row 7.
const std::vector<std::string> WELCOME_ROWS = {
    "Welcome to MORVIK version C",
    "Copyright (c) 2026 the MORVIK authors",
    "MORVIK is free software under the terms of the MIT licence:",
    "you may use, copy, modify and share it; it comes with NO WARRANTY.",
    "See the LICENSE file that comes with it for the full terms.",
    "",
};

TEST(StartPrompt, TextScreenWithASaveName) {
    std::vector<std::string> rows = WELCOME_ROWS;
    // The six blank entries after the save file's report are rows 12 to 17, which puts the prompt
    // on row 18, the reminder on 19 and the marks on 20.
    rows.insert(rows.end(), {
                                "Parsing command line.../T3 /X12 /FPIC",
                                "",
                                "Picture Type is BOXes with Scaling",
                                "X multiplier is  12",
                                "The save file's name is PIC!",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "         " + PROMPT,
                                REMINDER,
                                "...",
                            });
    EXPECT_EQ(text_screen_before_graphics("/T3 /X12 /FPIC"), expected_grid(rows));
}

// Enough reports to reach row 20: the prompt is written over them, row 19 keeps its report.
TEST(StartPrompt, TextScreenWithoutASaveNameWritesOverEarlierRows) {
    // Six welcome rows, the command line, a blank and twelve reports make exactly 20 rows. The
    // prompt starts at column 10 of row 18, so "Map is Gamma" keeps its first nine characters, and
    // the three marks replace "Y m" on row 20.
    const std::string command_text = "/T1/T2/T3/T4/M0/M1/X5/Y6/T0/M1/X7/Y8";
    std::vector<std::string> rows = WELCOME_ROWS;
    rows.insert(rows.end(), {
                                "Parsing command line..." + command_text,
                                "",
                                "Picture Type is PSET with Scaling",
                                "Picture Type is LINEs with Scaling",
                                "Picture Type is BOXes with Scaling",
                                "Picture Type is BOXes with Scaling and Fill",
                                "Map is Linear Gray Scale",
                                "Map is Gamma",
                                "X multiplier is  5",
                                "Y multiplier is  6",
                                "Picture Type is Original PSET Version",
                                "Map is Ga" + PROMPT,
                                "X multiplier is  7",
                                "...ultiplier is  8",
                            });
    EXPECT_EQ(text_screen_before_graphics(command_text), expected_grid(rows));
}

}  // namespace
