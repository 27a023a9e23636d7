/*
 * Carries one run from the raw arguments to the end of the program. The arguments are joined and
 * normalised into one command text, and run then takes that text through parsing, the wait for the
 * start, painting and either a save or some closing lines. The stages share a single settings
 * record, which the parser fills before any later stage reads it. Both ways out of run finish in
 * Host::end_program, so control does not come back to the caller.
 */
#include "driver/driver.h"

#include <string_view>

#include "base/plot_settings.h"
#include "colourmap/colour_map_choice.h"
#include "console/text_console.h"
#include "driver/option_parser.h"
#include "driver/start_prompt.h"
#include "driver/studio_colours.h"
#include "machine/host.h"
#include "painter/random_walker.h"
#include "screen/indexed_screen.h"
#include "targa/targa_writer.h"

namespace Driver {

namespace {

constexpr size_t MAX_TAIL = 126;

// The one PlotSettings record of the run: defaults, then what the option parser found.
PlotSettings run_settings;

const char* const NOTICE_LINES[] = {
    "Copyright (c) 2026 the MORVIK authors",
    "MORVIK is free software under the terms of the MIT licence:",
    "you may use, copy, modify and share it; it comes with NO WARRANTY.",
    "See the LICENSE file that comes with it for the full terms.",
};

// Used by both the usage screen and the welcome, so the two show the same terms.
void write_notice() {
    for (const char* line : NOTICE_LINES) TextConsole::write_line(line);
}

[[noreturn]] void write_usage_and_end() {
    TextConsole::write_line("Welcome to MORVIK version C, requires VGA, FPU recommended");
    TextConsole::write_line("You must specify command line options now");
    TextConsole::write_line("/M for gray map, 0 = linear, 1 = gamma corrected");
    TextConsole::write_line("/X for X multiplier for picture types that take that option");
    TextConsole::write_line("/Y for Y multiplier for picture types that take that option");
    TextConsole::write_line("/Ffilename for the TARGA 24-bit output file");
    TextConsole::write_line("Press any key while the picture is drawing to initiate save");
    TextConsole::write_line("/T for the picture type -");
    TextConsole::write_line("0 for the original PSET version");
    TextConsole::write_line("1 for PSET with Scaling");
    TextConsole::write_line("2 for LINEs with Scaling");
    TextConsole::write_line("3 for Empty BOXes with Scaling");
    TextConsole::write_line("4 for BOXes with Fill and Scaling");
    TextConsole::write_line("");
    write_notice();
    Host::end_program(0);
}

void write_closing_lines() {
    // run switched to graphics mode for the painting, so text mode has to return before these
    // lines are written.
    IndexedScreen::set_text_mode();
    TextConsole::set_width(80);
    TextConsole::write_line("You did not specify a /Fsavename to write a TARGA 24-bit file.");
    TextConsole::write_line("I hope you captured the screen with a TSR");
}

}  // namespace

void write_welcome(const std::string& command_text) {
    TextConsole::write_line("Welcome to MORVIK version C");
    write_notice();
    TextConsole::write_line("");
    TextConsole::write("Parsing command line...");
    TextConsole::write_line(command_text);
    TextConsole::write_line("");
}

std::string make_command_text(std::string_view tail) {
    // A tail of nothing but blanks ends up as empty text, which run answers with the usage screen.
    size_t start = 0;
    while (start < tail.size() && tail[start] == ' ') ++start;
    std::string text;
    for (size_t i = start; i < tail.size(); ++i) {
        char ch = tail[i];
        if (ch == '\r' || ch == '\0') break;
        // Upper case is what lets "/t1 /fpic" reach the parser as "/T1 /FPIC"; a save name is
        // therefore upper-cased too. Bytes outside a-z pass unchanged.
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        text.push_back(ch);
    }
    return text;
}

std::string command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        // The blank goes between arguments only, so no arguments give an empty tail. An argument
        // that itself holds a blank can't be told from two arguments afterwards.
        if (i > 1) tail.push_back(' ');
        tail += argv[i];
    }
    // The cut is silent and may fall in the middle of an option.
    if (tail.size() > MAX_TAIL) tail.resize(MAX_TAIL);
    return tail;
}

bool asks_for_usage(int argc, char** argv) {
    // argc counts the program's name, so 2 means exactly one argument; the test also comes before
    // argv[1] is read.
    if (argc != 2) return false;
    const std::string_view argument = argv[1];
    return argument == "--help" || argument == "-h" || argument == "/?";
}

bool asks_for_version(int argc, char** argv) {
    return argc == 2 && std::string_view(argv[1]) == "--version";
}

const char* version_line() {
    // The two literals are joined at compile time, so MORVIK_VERSION must be a string literal.
    return "morvik " MORVIK_VERSION;
}

// A reference to the live record, not a snapshot: its contents change while run is parsing.
const PlotSettings& settings_of_run() {
    return run_settings;
}

void run(const std::string& command_text) {
    TextConsole::clear();
    PlotSettings& settings = run_settings;
    // The stages below rely on this call not returning when the text is empty.
    if (command_text.empty()) write_usage_and_end();
    write_welcome(command_text);
    OptionParser::parse(command_text, settings);
    const StudioSettings& studio = Host::studio_settings();
    StudioColours::take(settings, studio);
    // Without a save name the host gets an empty string, and file_name_of is not called.
    Host::settings_read(settings, settings.save_name.empty()
                                      ? std::string()
                                      : TargaWriter::file_name_of(settings.save_name));
    StartPrompt::wait_for_start(settings.save_name);
    IndexedScreen::set_graphics_mode();
    StudioColours::prepare(settings, studio);
    RandomWalker::paint(settings);
    // Starts without values: finish has to come before the save that reads it.
    uint8_t colours[256][3];
    StudioColours::finish(settings, studio, colours);
    if (!settings.save_name.empty())
        TargaWriter::save_screen_in_colours(settings.save_name, colours);
    else
        write_closing_lines();
    Host::end_program(0);
}

}  // namespace Driver
