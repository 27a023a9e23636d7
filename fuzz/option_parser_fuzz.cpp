// Fuzzes the option parser with any command text and checks what it leaves behind: every line
// it wrote on the console (read back from the text journal, so that lines scrolled off the screen
// count too) is a whole report line of the parser, the settings agree with the last line of each
// kind, and a failure inside the scan is the overflow that the digits of some /X or /Y call for.
//
// The text is handed over in a heap block of exactly its length, so that AddressSanitizer stops
// any read past its end: every position past the text must read as an end cell without touching
// memory.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/plot_settings.h"
#include "console/text_console.h"
#include "driver/option_parser.h"
#include "fuzz_check.h"
#include "machine/text_cells.h"

namespace {

struct RaisedFailure {
    FailureCode code;
};

}  // namespace

// The harness's own raise_failure, linked in place of the program's (whose object the fuzz
// targets never pull from the library: nothing they use needs anything else of it). The real
// one ends the process, which would end the fuzzing; this one ends only the input being parsed.
// Should the library ever need that object, the link fails with two definitions.
void raise_failure(FailureCode code, SourceSite) {
    throw RaisedFailure{code};
}

namespace {

// The lines written since the journal was last emptied; false when the last one is not ended.
bool journal_lines(std::vector<std::string>& lines) {
    std::string line;
    bool open = false;
    for (const Machine::TextEvent& event : Machine::text.journal) {
        switch (event.kind) {
            case Machine::TextEvent::PUT:
                line += event.ch;
                open = true;
                break;
            case Machine::TextEvent::LINE_END:
                lines.push_back(line);
                line.clear();
                open = false;
                break;
            case Machine::TextEvent::CLEARED:
                line.clear();
                open = false;
                break;
            case Machine::TextEvent::SCROLLED:
                break;  // the rows move up; the line being written goes on
        }
    }
    return !open;
}

// What the last report line of each kind says; empty where no line of that kind was written.
struct Reported {
    std::optional<int16_t> picture_type;
    std::optional<bool> gamma_map;
    std::optional<int16_t> x_multiplier;
    std::optional<int16_t> y_multiplier;
    std::optional<std::string> save_name;
};

bool take_prefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

std::optional<int16_t> picture_type_of_label(std::string_view label) {
    const char* const LABELS[] = {"Original PSET Version", "PSET with Scaling",
                                  "LINEs with Scaling", "BOXes with Scaling",
                                  "BOXes with Scaling and Fill"};
    for (int16_t type = 0; type < 5; ++type)
        if (label == LABELS[type]) return type;
    if (label == "Unknown Picture Type, Defaulting to Original") return ORIGINAL_PSET;
    return std::nullopt;
}

// The value whose number text this is: the sign place, the digits without leading zeros, one
// blank.
std::optional<int16_t> value_of_number_text(std::string_view text) {
    if (text.size() < 3 || (text[0] != ' ' && text[0] != '-')) return std::nullopt;
    int32_t magnitude = 0;
    const char* end = text.data() + text.size() - 1;
    const auto [stop, error] = std::from_chars(text.data() + 1, end, magnitude);
    if (error != std::errc{} || stop != end) return std::nullopt;
    const int32_t value = text[0] == '-' ? -magnitude : magnitude;
    if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
    if (TextConsole::number_text(static_cast<int16_t>(value)) != text) return std::nullopt;
    return static_cast<int16_t>(value);
}

// Reads one line into what it reports; false when it is no report line of the parser.
bool read_report_line(std::string_view line, Reported& reported) {
    if (take_prefix(line, "Picture Type is ")) {
        reported.picture_type = picture_type_of_label(line);
        return reported.picture_type.has_value();
    }
    if (line == "Map is Gamma" || line == "Map is Linear Gray Scale") {
        reported.gamma_map = line == "Map is Gamma";
        return true;
    }
    if (take_prefix(line, "X multiplier is ")) {
        reported.x_multiplier = value_of_number_text(line);
        return reported.x_multiplier.has_value();
    }
    if (take_prefix(line, "Y multiplier is ")) {
        reported.y_multiplier = value_of_number_text(line);
        return reported.y_multiplier.has_value();
    }
    if (take_prefix(line, "The save file's name is ") && !line.empty() && line.back() == '!') {
        reported.save_name = std::string(line.substr(0, line.size() - 1));
        return true;
    }
    return false;
}

// Whether the digits after some "/X" or "/Y" of the text, read the way the parser builds a
// multiplier, go past 32767: only such digits can make the scan fail.
bool some_multiplier_overflows(std::string_view text) {
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != '/' || (text[at + 1] != 'X' && text[at + 1] != 'Y')) continue;
        int32_t value = 0;
        for (size_t k = at + 2; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
            const auto cut = static_cast<int16_t>(static_cast<uint16_t>(10 * value));
            value = cut + (text[k] - '0');
            if (value > INT16_MAX) return true;
        }
    }
    return false;
}

void check_save_name(const std::string& name) {
    CHECK(name.size() <= 8);
    CHECK(name.find_first_of(std::string_view(". \0", 3)) == std::string::npos);
}

void check_console_against(const PlotSettings& settings) {
    std::vector<std::string> lines;
    CHECK(journal_lines(lines));  // every report line is ended
    Reported reported;
    for (const std::string& line : lines) CHECK(read_report_line(line, reported));
    const PlotSettings defaults;
    CHECK(reported.picture_type.value_or(defaults.picture_type) == settings.picture_type);
    CHECK(reported.gamma_map.value_or(defaults.gamma_map) == settings.gamma_map);
    CHECK(reported.x_multiplier.value_or(defaults.x_multiplier) == settings.x_multiplier);
    CHECK(reported.y_multiplier.value_or(defaults.y_multiplier) == settings.y_multiplier);
    CHECK(reported.save_name.value_or(defaults.save_name) == settings.save_name);
}

}  // namespace

// The console's rows as the input left them.
void FuzzCheck::show_state() {
    for (int16_t row = 1; row <= TextConsole::ROWS; ++row)
        std::fprintf(stderr, "  row %2d |%s|\n", row, TextConsole::row_text(row).c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<char[]> cells(new char[size]);
    if (size > 0) std::memcpy(cells.get(), data, size);
    const std::string_view command_text(cells.get(), size);

    TextConsole::clear();
    Machine::text.journal_kept = true;
    Machine::text.journal.clear();
    PlotSettings settings;
    try {
        OptionParser::parse(command_text, settings);
    } catch (const RaisedFailure& failure) {
        CHECK(failure.code == OVERFLOW);
        CHECK(some_multiplier_overflows(command_text));
    }
    CHECK(settings.picture_type >= ORIGINAL_PSET && settings.picture_type <= FILLED_BOXES);
    check_save_name(settings.save_name);
    check_console_against(settings);
    return 0;
}
