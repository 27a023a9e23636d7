/*
 * Turns an output name with an optional frame number into a Pattern, and a Pattern back into the
 * name of one frame. `read` walks the name once, appending to `before` until `read_number` has
 * parsed a conversion and to `after` from then on; the first problem ends the walk. `file_name`
 * joins both parts around the formatted number, so the user's own text never serves as a format
 * string.
 */
#include "render/name_pattern.h"

#include <cstdio>

#include "base/printable_text.h"

namespace NamePattern {

namespace {

constexpr int MAX_WIDTH = 20;  // beyond any frame count, and well within a file name

std::string bad_pattern(std::string_view name, const std::string& reason) {
    std::string problem = "bad value '";
    problem += printable_text(name);
    problem += "' for -o: ";
    problem += reason;
    return problem;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// '%04x' for the text after a percent sign. Built by appending: GCC 12 warns falsely about a
// literal + std::string here (-Wrestrict).
std::string quoted_conversion(std::string_view after_percent) {
    std::string text = "'%";
    text += printable_text(after_percent);
    text += '\'';
    return text;
}

// Reads the conversion that starts after the '%' at name[at], [0][width]d, into the pattern.
// Returns the index just past it, or sets the problem.
size_t read_number(std::string_view name, size_t at, Pattern& pattern, std::string& problem) {
    size_t end = at;
    if (end < name.size() && name[end] == '0') {
        pattern.zero_padded = true;
        ++end;
    }
    // The width is tested before each digit is taken, so it stops growing once it passes
    // MAX_WIDTH: at most 20 * 10 + 9 = 209, however many digits follow, and the int cannot
    // overflow.
    while (end < name.size() && is_digit(name[end]) && pattern.width <= MAX_WIDTH) {
        pattern.width = pattern.width * 10 + (name[end] - '0');
        ++end;
    }
    if (end < name.size() && name[end] == 'd' && pattern.width <= MAX_WIDTH) return end + 1;
    // The message quotes up to and including the character that stopped the scan, so %4x is shown
    // whole; at the end of the name there is no such character.
    const size_t shown_end = end < name.size() ? end + 1 : end;
    const std::string conversion = quoted_conversion(name.substr(at, shown_end - at));
    if (pattern.width > MAX_WIDTH)
        problem = bad_pattern(name, "the frame number's width in " + conversion + " is more than " +
                                        std::to_string(MAX_WIDTH));
    else if (end == name.size())
        problem = bad_pattern(name,
                              "a % ends the name: write %% for a percent sign, or %d or %04d "
                              "for the frame number");
    else
        problem = bad_pattern(name, conversion +
                                        " is not a frame number: write %d or %04d for it, and "
                                        "%% for a percent sign");
    return name.size();
}

}  // namespace

Pattern read(std::string_view name, std::string& problem) {
    Pattern pattern;
    std::string* part = &pattern.before;
    for (size_t at = 0; at < name.size() && problem.empty();) {
        if (name[at] != '%') {
            *part += name[at++];
        } else if (at + 1 < name.size() && name[at + 1] == '%') {
            *part += '%';
            at += 2;
        } else if (pattern.numbered) {
            problem = bad_pattern(name, "it holds two frame numbers; one %d is the frame's");
        } else {
            at = read_number(name, at + 1, pattern, problem);
            pattern.numbered = true;
            part = &pattern.after;
        }
    }
    return pattern;
}

std::string file_name(const Pattern& pattern, uint32_t number) {
    if (!pattern.numbered) return pattern.before;
    char digits[MAX_WIDTH + 16];
    // A width of 0 pads nothing. The 36 bytes hold the widest field, 20 characters, as well as the
    // ten digits of the largest 32-bit number, with the closing null.
    std::snprintf(digits, sizeof digits, pattern.zero_padded ? "%0*u" : "%*u", pattern.width,
                  static_cast<unsigned>(number));
    return pattern.before + digits + pattern.after;
}

}  // namespace NamePattern
