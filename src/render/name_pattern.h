#pragma once
// The output name as a printf-style pattern: one frame number (%d, or with a zero flag and a
// width such as %04d) makes it a pattern of numbered files, %% is a percent sign, and a name
// without a number is a single file.
#include <cstdint>
#include <string>
#include <string_view>

namespace NamePattern {

struct Pattern {
    std::string before;  // the name up to the number, percent signs unescaped
    std::string after;   // the name after the number
    bool numbered = false;
    bool zero_padded = false;
    int width = 0;  // the number's smallest width, 0 for none
};

// The pattern that the name spells; for a name that is not one, `problem` is set to one line that
// says why (a second number, another conversion such as %s, a lone %).
Pattern read(std::string_view name, std::string& problem);

// The name of frame `number`: "walk-%04d.png" gives "walk-0007.png" for 7; a name without a
// number is itself.
std::string file_name(const Pattern& pattern, uint32_t number);

}  // namespace NamePattern
