#pragma once
// Counts as people read them, with a comma between groups of three digits ("1,234,567"), and
// back: a count copied from such a line reads as the number it shows.
#include <cstdint>
#include <string>
#include <string_view>

// "1,234,567"; "999" and "0" as they are.
std::string with_thousands(uint64_t value);

// The text with the commas of its leading run of digits taken out, when they group it in
// threes as with_thousands writes them ("1,234,567" or "1,234.5k" give "1234567" and
// "1234.5k"); false when a comma stands anywhere else ("1,23", "12,", ",5", "1.2,5").
bool without_thousands(std::string_view text, std::string& digits);
