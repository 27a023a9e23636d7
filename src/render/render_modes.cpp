/*
 * Splits the command line in two: the options for sheets, batches, showing and jobs are parsed
 * into a Modes, and the other arguments go, in their order, into its rest. take_modes walks argv,
 * take_option picks out one option with its value, and apply stores it. Errors are not thrown or
 * printed but left as text in modes.problem, which ends the walk at once, so rest may be
 * incomplete whenever problem is set. Rules between options are checked only after the walk, so
 * their order on the command line does not matter.
 */
#include "render/render_modes.h"

#include <cstring>
#include <string_view>

#include "base/count_text.h"
#include "base/printable_text.h"
#include "render/render_options.h"

namespace RenderModes {

namespace {

std::string quoted(std::string_view text) {
    std::string shown = "'";
    shown += printable_text(text);
    shown += '\'';
    return shown;
}

// A whole number within low..high, read as every number of the program is (read_signed_count).
bool read_number(std::string_view text, int low, int high, int& value) {
    int64_t parsed = 0;
    if (!read_signed_count(text, low, high, parsed)) return false;
    // The range check above keeps parsed within two ints, so the cast loses nothing; on failure
    // value keeps what it had.
    value = static_cast<int>(parsed);
    return true;
}

void read_bounded(Modes& modes, const char* option, std::string_view text, int low, int high,
                  int& value) {
    if (!read_number(text, low, high, value))
        modes.problem = "bad value " + quoted(text) + " for " + option +
                        ": it must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high);
}

// --sheet CxR: columns and rows, each 1 to MAX_SHEET_SIDE.
void read_sheet(Modes& modes, std::string_view text) {
    const size_t cross = text.find('x');
    // Split at the first 'x': "4x2" gives 4 columns and 2 rows. Columns are stored before rows are
    // read, so a bad row count can leave columns already changed.
    if (cross == std::string_view::npos ||
        !read_number(text.substr(0, cross), 1, MAX_SHEET_SIDE, modes.columns) ||
        !read_number(text.substr(cross + 1), 1, MAX_SHEET_SIDE, modes.rows))
        modes.problem = "bad value " + quoted(text) +
                        " for --sheet: it must be COLUMNSxROWS, each from 1 to " +
                        std::to_string(MAX_SHEET_SIDE) + ", such as 4x2";
}

// One option of ours as it stands at argv[at]: its name as written (without "=value"), and its
// value from "=value", the rest of "-jN", or the next argument.
struct Taken {
    std::string_view name;
    std::string_view value;
    bool found = false;
};

constexpr const char* VALUE_OPTIONS[] = {"--sheet", "--vary", "--cell-scale", "--jobs",
                                         "--batch", "--show", "--cell"};

// Moves `at` onto the value when that is an argument of its own, so the caller's loop steps past
// both. With a missing value, found is still true and problem is set, so the caller must look at
// problem before using the value.
Taken take_option(int argc, char** argv, int& at, Modes& modes) {
    Taken taken;
    const std::string_view argument = argv[at];
    // "--jobs" does not match here, as its second character is a dash; "-j4" gives the value "4",
    // and a bare "-j" falls through to the next argument.
    if (argument.size() >= 2 && argument.substr(0, 2) == "-j") {
        taken.name = "-j";
        taken.found = true;
        if (argument.size() > 2) {
            taken.value = argument.substr(2);
            return taken;
        }
    } else {
        const std::string_view name = argument.substr(0, argument.find('='));
        for (const char* ours : VALUE_OPTIONS)
            if (name == ours) taken.found = true;
        if (!taken.found) return taken;
        taken.name = name;
        if (name.size() < argument.size()) {
            // "--sheet=4x2" gives "4x2"; "--vary=" gives an empty value and does not use up the
            // next argument.
            taken.value = argument.substr(name.size() + 1);
            return taken;
        }
    }
    if (at + 1 >= argc) {
        modes.problem = "option " + quoted(taken.name) + " needs a value";
        return taken;
    }
    taken.value = argv[++at];
    return taken;
}

// PICTURE stands for no mode chosen yet. The same mode option given twice is accepted, and its
// later value replaces the earlier one.
void set_mode(Modes& modes, Mode mode, std::string_view option) {
    if (modes.mode != Mode::PICTURE && modes.mode != mode) {
        modes.problem = std::string(option) +
                        " goes with none of --sheet, --batch and --show: give one of them";
        return;
    }
    modes.mode = mode;
}

void apply(Modes& modes, const Taken& taken) {
    const std::string_view name = taken.name;
    if (name == "--sheet") {
        set_mode(modes, Mode::SHEET, name);
        read_sheet(modes, taken.value);
    } else if (name == "--vary") {
        // Kept apart from the text, so that an empty value still counts as given.
        modes.vary_given = true;
        modes.vary = taken.value;
    } else if (name == "--cell-scale") {
        read_bounded(modes, "--cell-scale", taken.value, 1, MAX_CELL_SCALE, modes.cell_scale);
    } else if (name == "-j" || name == "--jobs") {
        read_bounded(modes, "-j", taken.value, 1, MAX_JOBS, modes.jobs);
    } else if (name == "--batch") {
        set_mode(modes, Mode::BATCH, name);
        modes.batch_file = taken.value;
    } else if (name == "--show") {
        set_mode(modes, Mode::SHOW, name);
        modes.show_file = taken.value;
    } else if (name == "--cell") {
        // The upper limit is the number of cells in the largest sheet.
        read_bounded(modes, "--cell", taken.value, 1, MAX_SHEET_SIDE * MAX_SHEET_SIDE, modes.cell);
    }
}

void check_combinations(Modes& modes) {
    if (!modes.problem.empty()) return;
    if (modes.vary_given && modes.mode != Mode::SHEET)
        modes.problem = "--vary varies the cells of a sheet: give --sheet COLUMNSxROWS too";
    else if (modes.cell_scale != 1 && modes.mode != Mode::SHEET)
        modes.problem = "--cell-scale makes the cells of a sheet smaller: give --sheet too";
    else if (modes.cell != 0 && modes.mode != Mode::PICTURE)
        modes.problem = "--cell paints one cell of a sheet alone: give it with --from SHEET.png";
    else if ((modes.mode == Mode::BATCH || modes.mode == Mode::SHOW) && modes.rest.size() > 1)
        modes.problem = std::string(modes.mode == Mode::BATCH ? "--batch" : "--show") +
                        " takes no other option but -j: " + quoted(modes.rest[1]) +
                        (modes.mode == Mode::BATCH ? " belongs in the batch file's lines" : "");
}

}  // namespace

Modes take_modes(int argc, char** argv) {
    Modes modes;
    if (argc > 0) modes.rest.push_back(argv[0]);
    bool options_end = false;
    for (int at = 1; at < argc && modes.problem.empty(); ++at) {
        const std::string_view argument = argv[at];
        if (!options_end && argument == "--") options_end = true;
        // The "--" itself is passed on too, with everything after it untouched.
        if (options_end) {
            modes.rest.push_back(argv[at]);
            continue;
        }
        const Taken taken = take_option(argc, argv, at, modes);
        if (taken.found) {
            if (modes.problem.empty()) apply(modes, taken);
            continue;
        }
        modes.rest.push_back(argv[at]);
        // The value goes along with its option unexamined; otherwise a value that looks like
        // "--show" would be taken as a mode option.
        if (RenderOptions::takes_separate_value(argument) && at + 1 < argc)
            modes.rest.push_back(argv[++at]);
    }
    if ((modes.mode == Mode::SHOW || modes.mode == Mode::PICTURE) && modes.jobs != 0 &&
        modes.problem.empty())
        modes.problem =
            "-j runs sheets and batches on several processors; one picture is painted "
            "on one";
    check_combinations(modes);
    return modes;
}

}  // namespace RenderModes
