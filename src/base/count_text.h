#pragma once
// The one reader of counts, for every whole number a user gives the programs (morvik-render's
// options, the MORVIK_* settings), so that each takes what the others take.
#include <cstdint>
#include <string_view>

// A count: a plain whole number (leading zeros taken), one with a suffix k, M, G or T (powers
// of 1,000) or in scientific notation such as 1e6, and a decimal fraction as long as the value is
// whole (2.5k, .5k); its digits may be grouped by commas in threes (1,234,567), and a + may lead.
// False unless it is a whole number from 0 to `highest`; value is then left as it was.
bool read_count(std::string_view text, uint64_t highest, uint64_t& value);

// The same with a sign: -, + or none before such a count, within low..high.
bool read_signed_count(std::string_view text, int64_t low, int64_t high, int64_t& value);
