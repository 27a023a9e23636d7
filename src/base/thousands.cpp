/*
 * Writes a count with commas and takes such commas out again, working on the characters alone and
 * never on the number's value.
 */
#include "base/thousands.h"

std::string with_thousands(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // before i = 1 and one before i = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

// On false, digits keeps whatever was copied up to that point, so a caller must not use it.
bool without_thousands(std::string_view text, std::string& digits) {
    digits.clear();
    size_t at = 0;
    if (at < text.size() && text[at] == '+') digits.push_back(text[at++]);
    // The first group holds one to three digits, every later one exactly three.
    size_t group = 0;
    bool grouped = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
            ++group;
            if (group > 3 && grouped) return false;
        } else if (c == ',') {
            if (group == 0 || group > 3 || (grouped && group != 3)) return false;
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    if (grouped && group != 3) return false;
    const std::string_view rest = text.substr(at);
    if (rest.find(',') != std::string_view::npos) return false;
    digits.append(rest);
    return true;
}
