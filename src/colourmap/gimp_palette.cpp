/*
 * Parses palette text line by line into a list of colours, then spreads that list over 256
 * entries. read cuts and trims the lines and checks the header, while read_colour takes three
 * components from the front of a line through read_component. The output is written only after the
 * whole text has been accepted, so a failed read leaves it untouched and sets the problem text
 * instead.
 */
#include "colourmap/gimp_palette.h"

#include <charconv>
#include <vector>

namespace GimpPalette {

namespace {

struct Colour {
    uint8_t red, green, blue;
};

// The carriage return counts as a blank, so trimming also removes it from lines that end in CR LF.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    return line;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// One component at the front of `rest`, and `rest` moved past it and the blanks after it.
bool read_component(std::string_view& rest, uint8_t& component) {
    unsigned value = 0;
    // from_chars takes no sign or leading blank for an unsigned value and reports an error for one
    // too large, so the test below has only 256 and up left to refuse.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc{} || value > 255) return false;
    const size_t used = static_cast<size_t>(end - rest.data());
    // A component ends at a blank or at the end of the line: "12x" is no number.
    if (used < rest.size() && !is_blank(rest[used])) return false;
    component = static_cast<uint8_t>(value);
    rest = trimmed(rest.substr(used));
    return true;
}

// Red, green and blue, then anything (the colour's name).
bool read_colour(std::string_view line, Colour& colour) {
    // The calls must run in this order, since each one moves line on to the next component. line
    // is a copy, so the caller's view stays where it was.
    return read_component(line, colour.red) && read_component(line, colour.green) &&
           read_component(line, colour.blue);
}

}  // namespace

bool read(std::string_view text, uint8_t out[256][3], std::string& problem) {
    std::vector<Colour> colours;
    size_t line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line =
            trimmed(text.substr(0, end == std::string_view::npos ? text.size() : end));
        // The newline goes with its line, so a final newline does not count as a further line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (line_number == 1) {
            if (line != "GIMP Palette") {
                problem = "line 1: a GIMP palette starts with the line \"GIMP Palette\"";
                return false;
            }
            continue;
        }
        // The test for an empty line comes first because front() needs at least one character.
        if (line.empty() || line.front() == '#' || starts_with(line, "Name:") ||
            starts_with(line, "Columns:"))
            continue;
        Colour colour{};
        if (!read_colour(line, colour)) {
            problem = "line " + std::to_string(line_number) +
                      ": a colour is red, green and blue, each from 0 to 255, then its name";
            return false;
        }
        colours.push_back(colour);
    }
    if (line_number == 0) {
        problem = "line 1: the file is empty, a GIMP palette starts with \"GIMP Palette\"";
        return false;
    }
    if (colours.empty()) {
        problem = "line " + std::to_string(line_number) + ": the palette ends without a colour";
        return false;
    }
    const size_t count = colours.size();
    for (size_t k = 0; k < 256; ++k) {
        // Multiplying before dividing keeps the index below count. With three colours, k = 85
        // gives 255 / 256 = 0, k = 86 gives 258 / 256 = 1 and k = 171 gives 513 / 256 = 2.
        const Colour& colour = colours[k * count / 256];
        out[k][0] = colour.red;
        out[k][1] = colour.green;
        out[k][2] = colour.blue;
    }
    return true;
}

}  // namespace GimpPalette
