#pragma once
// The pace of the interactive run from the environment: MORVIK_SPEED, keyboard checks (painter
// steps, prompt passes) a second, or "max". A bad value gets one line on standard error and the
// default.
#include <cstdint>
#include <string>

namespace SpeedSetting {

// Reads a MORVIK_SPEED value: a count (read_count) from 1 to 10,000,000,000, or "max"
// (Pace::UNPACED). False for anything else (empty, zero, negative, words).
bool parse(const std::string& text, uint64_t& steps_per_second);

// The pace from MORVIK_SPEED, or Pace::DEFAULT_STEPS_PER_SECOND.
uint64_t from_environment();

}  // namespace SpeedSetting
