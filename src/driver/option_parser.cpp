#include "driver/option_parser.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/round_to_int.h"
#include "console/text_console.h"
#include "machine/failure_note.h"

namespace OptionParser {

namespace {

// The cell value past the end of the command text: not "/", no option letter, no digit, and it
// ends a save name.
constexpr char END_CELL = '\0';
constexpr size_t MAX_SAVE_NAME = 8;
// The command text is at most 126 characters; the cap only keeps the 16-bit position from
// wrapping should a longer text ever be handed over.
constexpr size_t MAX_SCANNED = INT16_MAX - 16;

// The scan of one parse call: the command text read through a bound check, so that every position
// past the end reads as an end cell.
struct Scan {
    std::string_view char_table;
    int16_t length;  // L, at least 1
    int16_t scan_pos = 1;
    char current_char = END_CELL;
};

void read_cell(Scan& scan) {
    const int16_t pos = scan.scan_pos;
    const bool inside = pos >= 1 && static_cast<size_t>(pos) <= scan.char_table.size();
    scan.current_char = inside ? scan.char_table[static_cast<size_t>(pos) - 1] : END_CELL;
}

void advance_and_read(Scan& scan) {
    ++scan.scan_pos;
    read_cell(scan);
}

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}
int16_t digit_value(char ch) {
    return static_cast<int16_t>(ch - '0');
}

void parse_save_name(Scan& scan, PlotSettings& settings) {
    advance_and_read(scan);
    settings.save_name.clear();
    while (settings.save_name.size() < MAX_SAVE_NAME && scan.current_char != '.' &&
           scan.current_char != ' ' && scan.current_char != END_CELL) {
        settings.save_name.push_back(scan.current_char);
        advance_and_read(scan);
    }
    TextConsole::write("The save file's name is ");
    TextConsole::write(settings.save_name);
    TextConsole::write_line("!");
}

void parse_colour_map(Scan& scan, PlotSettings& settings) {
    advance_and_read(scan);
    settings.gamma_map = scan.current_char == '1';
    TextConsole::write_line(settings.gamma_map ? "Map is Gamma" : "Map is Linear Gray Scale");
}

// The option as typed, its letter and its whole run of digits, for the line after the report.
void note_multiplier_out_of_range(const Scan& scan, size_t digits_start) {
    size_t digits_end = digits_start;
    while (digits_end < scan.char_table.size() && is_digit(scan.char_table[digits_end]))
        ++digits_end;
    const std::string_view digits = scan.char_table.substr(digits_start, digits_end - digits_start);
    Machine::note_failure("/%c%.*s is out of range (-32768 to 32767)",
                          scan.char_table[digits_start - 1], static_cast<int>(digits.size()),
                          digits.data());
}

// Digits build the value as a 16-bit integer would: ten times the value so far, cut to its low
// 16 bits, plus the digit, converted back with the overflow check.
int16_t parse_multiplier(Scan& scan, std::string_view label) {
    advance_and_read(scan);
    const size_t digits_start = static_cast<size_t>(scan.scan_pos) - 1;
    int16_t multiplier = 0;
    while (is_digit(scan.current_char)) {
        const auto product = static_cast<int16_t>(static_cast<uint16_t>(10 * multiplier));
        const int32_t sum = product + digit_value(scan.current_char);
        if (beyond_16_bits(sum)) note_multiplier_out_of_range(scan, digits_start);
        multiplier = round_to_int(static_cast<double>(sum));
        advance_and_read(scan);
    }
    TextConsole::write(label);
    TextConsole::write_int_line(multiplier);
    // Back onto the last digit, so that the main scan goes on with the cell after the digits.
    --scan.scan_pos;
    return multiplier;
}

const char* picture_type_label(int16_t picture_type) {
    switch (picture_type) {
        case ORIGINAL_PSET:
            return "Original PSET Version";
        case PSET_SCALED:
            return "PSET with Scaling";
        case LINES_SCALED:
            return "LINEs with Scaling";
        case EMPTY_BOXES:
            return "BOXes with Scaling";
        case FILLED_BOXES:
            return "BOXes with Scaling and Fill";
        default:
            return "Unknown Picture Type, Defaulting to Original";
    }
}

void parse_picture_type(Scan& scan, PlotSettings& settings) {
    advance_and_read(scan);
    const int16_t picture_type = is_digit(scan.current_char) ? digit_value(scan.current_char) : 0;
    TextConsole::write("Picture Type is ");
    TextConsole::write_line(picture_type_label(picture_type));
    settings.picture_type =
        picture_type <= FILLED_BOXES ? picture_type : static_cast<int16_t>(ORIGINAL_PSET);
}

void parse_option(Scan& scan, PlotSettings& settings) {
    advance_and_read(scan);
    switch (scan.current_char) {  // the option letter
        case 'F':
            parse_save_name(scan, settings);
            break;
        case 'M':
            parse_colour_map(scan, settings);
            break;
        case 'X':
            settings.x_multiplier = parse_multiplier(scan, "X multiplier is ");
            break;
        case 'Y':
            settings.y_multiplier = parse_multiplier(scan, "Y multiplier is ");
            break;
        case 'T':
            parse_picture_type(scan, settings);
            break;
        default:
            break;
    }
}

}  // namespace

void parse(std::string_view command_text, PlotSettings& settings) {
    Scan scan{.char_table = command_text.substr(0, std::min(command_text.size(), MAX_SCANNED)),
              .length = 0};
    scan.length = static_cast<int16_t>(std::max<size_t>(scan.char_table.size(), 1));
    // The first cell is always examined; after it, only cells below the last position can start
    // an option, since a "/" in the last one has no letter after it.
    do {
        read_cell(scan);
        if (scan.current_char == '/') parse_option(scan, settings);
        ++scan.scan_pos;
    } while (scan.scan_pos < scan.length);
}

}  // namespace OptionParser
