/*
 * Turns the text of --vary into one picture request for each cell of a contact sheet. Control
 * starts in cells_or_end: read_variation splits the text into a setting's name and its values,
 * then value_options pairs each value with its options, which are parsed behind the sheet's own. A
 * table of settings drives both steps, giving the options that take a value and whether A..B
 * counts as a range. Reading problems come back as text up to cells_or_end, which ends the run
 * with them; nothing is kept between calls.
 */
#include "render/sheet_variation.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/count_text.h"
#include "base/printable_text.h"
#include "painter/unit_random.h"

namespace SheetVariation {

namespace {

// A setting that a sheet varies: the options that take its value, and the whole numbers of a
// range (the palette has none).
struct VariedSetting {
    const char* name;
    const char* first_option;
    const char* second_option;  // xy sets both multipliers
    bool ranges;
};

// The problem line in read_variation spells these names out by hand, so a new row has to be added
// there too.
constexpr VariedSetting VARIED_SETTINGS[] = {
    {"start", "--start", nullptr, true}, {"x", "--x", nullptr, true},
    {"y", "--y", nullptr, true},         {"xy", "--x", "--y", true},
    {"type", "--type", nullptr, true},   {"palette", "--palette", nullptr, false},
};

// The whole name must match, so "sta" finds nothing. The result points into the constant table and
// stays valid.
const VariedSetting* setting_named(std::string_view name) {
    for (const VariedSetting& setting : VARIED_SETTINGS)
        if (name == setting.name) return &setting;
    return nullptr;
}

std::string quoted(std::string_view text) {
    std::string shown = "'";
    shown += printable_text(text);
    shown += '\'';
    return shown;
}

// A whole number, read as every number of the program is (read_signed_count).
bool read_integer(std::string_view text, int64_t& value) {
    return read_signed_count(text, INT64_MIN, INT64_MAX, value);
}

std::string too_many_values(size_t cells) {
    return "--vary gives more values than the sheet's " + std::to_string(cells) +
           " cells: give a larger --sheet or fewer values";
}

// Appends the values of one item of the list: a value, or a range A..B of whole numbers.
bool append_item(std::string_view item, bool ranges, size_t cells, std::vector<std::string>& values,
                 std::string& problem) {
    // Where ranges are off, the dots are part of the value: palette=../a stays one file name.
    const size_t dots = item.find("..");
    if (!ranges || dots == std::string_view::npos) {
        if (item.empty()) {
            problem = "an empty value in the list of --vary";
            return false;
        }
        // Taken as text, not checked as a number: the value is first judged when cells_or_end
        // parses it with its option.
        values.emplace_back(item);
        return true;
    }
    int64_t first = 0, last = 0;
    if (!read_integer(item.substr(0, dots), first) || !read_integer(item.substr(dots + 2), last)) {
        problem =
            "bad range " + quoted(item) + " for --vary: it must be FIRST..LAST, whole numbers";
        return false;
    }
    const int64_t step = first <= last ? 1 : -1;
    const uint64_t count = static_cast<uint64_t>((last - first) * step) + 1;
    // Compared with the room left before a value is added: with 12 cells and 10 values so far,
    // 1..3 counts 3 against 2 and is refused whole.
    if (count > cells - std::min(cells, values.size())) {
        problem = too_many_values(cells);
        return false;
    }
    // The end is tested before the step, so both ends are included (5..3 gives 5, 4, 3), 4..4
    // gives one value, and the count never steps past the last.
    for (int64_t value = first;; value += step) {
        values.push_back(std::to_string(value));
        if (value == last) break;
    }
    return true;
}

}  // namespace

std::vector<uint32_t> spread_starts(uint32_t start, int count) {
    std::vector<uint32_t> starts;
    // Multiplying before dividing, in 64 bits, keeps rounding from adding up: for 12 cells, state
    // 3 lies 4194304 on, where three rounded steps of 1398101 would reach 4194303.
    const uint64_t states = uint64_t{UnitRandom::STATE_MASK} + 1;
    for (int k = 0; k < count; ++k)
        starts.push_back(
            static_cast<uint32_t>((start + static_cast<uint64_t>(k) * states / count) % states));
    return starts;
}

bool read_variation(const RenderModes::Modes& modes, int cells, uint32_t start,
                    Variation& variation, std::string& problem) {
    const std::string_view vary = modes.vary_given ? std::string_view(modes.vary) : "start";
    const size_t equals = vary.find('=');
    variation.name = std::string(vary.substr(0, equals));
    variation.values.clear();
    const VariedSetting* setting = setting_named(variation.name);
    if (setting == nullptr) {
        problem = "bad value " + quoted(vary) +
                  " for --vary: it must be NAME=VALUES, NAME one of start, x, y, xy, type and "
                  "palette";
        return false;
    }
    // Only a missing '=' asks for the spread; "start=" goes on to the list, where its empty item
    // is refused.
    if (equals == std::string_view::npos) {
        if (variation.name != "start") {
            problem = "--vary " + variation.name + " needs its values: " + variation.name +
                      "=A,B,... or " + variation.name + "=FIRST..LAST";
            return false;
        }
        for (const uint32_t state : spread_starts(start, cells))
            variation.values.push_back(std::to_string(state));
        return true;
    }
    std::string_view list = vary.substr(equals + 1);
    const auto limit = static_cast<size_t>(cells);
    // The last item has no comma and still goes through append_item, so "1,2," fails on the empty
    // item after its final comma.
    for (;;) {
        const size_t comma = list.find(',');
        if (!append_item(list.substr(0, comma), setting->ranges, limit, variation.values, problem))
            return false;
        // Single values are not counted in append_item, so one too many is caught here, before the
        // next item is read.
        if (variation.values.size() > limit) {
            problem = too_many_values(limit);
            return false;
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return true;
}

// The name must be one that read_variation accepted: the lookup's result is used without a test
// for nullptr.
std::vector<std::string> value_options(const Variation& variation, const std::string& value) {
    const VariedSetting& setting = *setting_named(variation.name);
    std::vector<std::string> words = {setting.first_option, value};
    if (setting.second_option != nullptr) {
        words.emplace_back(setting.second_option);
        words.push_back(value);
    }
    return words;
}

std::vector<Cell> cells_or_end(const RenderModes::Modes& modes,
                               const RenderOptions::RenderRequest& base, Variation& variation,
                               RenderOptions::RecipeSource source) {
    std::string problem;
    // The starts are spread over the classic generator's 2^24 states; a long generator's start,
    // which may be any 64-bit value, gives its low 24 bits (every one of them a seed too).
    const auto start = static_cast<uint32_t>(base.start & UnitRandom::STATE_MASK);
    // The grid's size is an upper limit: a shorter list of values gives fewer cells, not an error.
    if (!read_variation(modes, modes.columns * modes.rows, start, variation, problem))
        RenderOptions::usage_error(problem);
    std::vector<Cell> cells;
    for (const std::string& value : variation.values) {
        Cell cell;
        // A palette file by its name alone: its folders would fill the label.
        const bool file = variation.name == "palette" && value.find('/') != std::string::npos;
        cell.label = variation.name + "=" + (file ? value.substr(value.rfind('/') + 1) : value);
        cell.options = value_options(variation, value);
        // The sheet's options, then the value's, which override them; getopt reorders its copy.
        std::vector<std::string> words(modes.rest.begin(), modes.rest.end());
        words.insert(words.end(), cell.options.begin(), cell.options.end());
        // The pointers lead into the strings of words, which must not grow or move until the
        // parsing is done. The closing nullptr is left out of the count passed on, as in main's
        // argv.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const RenderOptions::ArgumentReading reading =
            RenderOptions::parse_arguments(static_cast<int>(words.size()), argv.data(), source);
        if (!reading.problem.empty())
            RenderOptions::usage_error(reading.problem + " (--vary " + variation.name + ", cell " +
                                       std::to_string(cells.size() + 1) + ")");
        cell.request = reading.request;
        cells.push_back(std::move(cell));
    }
    return cells;
}

}  // namespace SheetVariation
