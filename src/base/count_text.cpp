#include "base/count_text.h"

#include <string>

#include "base/thousands.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Appends decimal digits to `number`; false when it grows past 64 bits.
bool append_digits(std::string_view digits, uint64_t& number) {
    for (const char c : digits) {
        if (__builtin_mul_overflow(number, 10u, &number)) return false;
        if (__builtin_add_overflow(number, static_cast<unsigned>(c - '0'), &number)) return false;
    }
    return true;
}

// The run of digits that starts at text[at], and `at` moved past it.
std::string_view digit_run(std::string_view text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    return text.substr(start, at - start);
}

// The power of ten that a suffix stands for; -1 for none.
int suffix_power(char c) {
    switch (c) {
        case 'k':
            return 3;
        case 'M':
            return 6;
        case 'G':
            return 9;
        case 'T':
            return 12;
        default:
            return -1;
    }
}

}  // namespace

bool read_count(std::string_view text, uint64_t highest, uint64_t& value) {
    // A count copied from --stats or the window's title, "1,234,567", reads as it shows.
    std::string ungrouped;
    if (text.find(',') != std::string_view::npos) {
        if (!without_thousands(text, ungrouped)) return false;
        text = ungrouped;
    }
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    size_t at = 0;
    const std::string_view whole = digit_run(text, at);
    std::string_view fraction;
    // A fraction may stand without its whole part (.5k), as in most programs' numbers.
    if (at < text.size() && text[at] == '.') {
        fraction = digit_run(text, ++at);
        if (fraction.empty()) return false;
    } else if (whole.empty()) {
        return false;
    }
    int power = 0;
    bool huge_power = false;  // an exponent beyond 40: more than 64 bits unless the mantissa is 0
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        if (++at < text.size() && text[at] == '+') ++at;
        const std::string_view exponent = digit_run(text, at);
        uint64_t exponent_value = 0;
        if (exponent.empty()) return false;
        huge_power = !append_digits(exponent, exponent_value) || exponent_value > 40;
        power = huge_power ? 0 : static_cast<int>(exponent_value);
    } else if (at < text.size() && suffix_power(text[at]) >= 0) {
        power = suffix_power(text[at++]);
    }
    if (at != text.size()) return false;

    // The value is mantissa x 10^(power - fraction digits), whole only when the digits that the
    // negative power drops are zeros.
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    uint64_t mantissa = 0;
    if (!append_digits(whole, mantissa) || !append_digits(fraction, mantissa)) return false;
    if (mantissa == 0) {
        value = 0;  // zero times any power of ten
        return true;
    }
    if (huge_power) return false;
    for (int shift = power - static_cast<int>(fraction.size()); shift != 0;) {
        if (shift < 0) {
            if (mantissa % 10 != 0) return false;
            mantissa /= 10;
            ++shift;
        } else {
            if (__builtin_mul_overflow(mantissa, 10u, &mantissa)) return false;
            --shift;
        }
    }
    if (mantissa > highest) return false;
    value = mantissa;
    return true;
}

bool read_signed_count(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        text.remove_prefix(1);
        // One sign only: "-+5" is no number.
        if (!text.empty() && text[0] == '+') return false;
    }
    const uint64_t most = negative ? (low < 0 ? 0 - static_cast<uint64_t>(low) : 0)
                                   : (high < 0 ? 0 : static_cast<uint64_t>(high));
    uint64_t magnitude = 0;
    if (!read_count(text, most, magnitude)) return false;
    const int64_t signed_value =
        negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (signed_value < low || signed_value > high) return false;
    value = signed_value;
    return true;
}
