/*
 * Turns the text of an environment variable into a pace for the run: parse only judges the text,
 * while from_environment fetches it, warns and falls back to the default.
 */
#include "host_live/speed_setting.h"

#include <cstdlib>

#include "base/count_text.h"
#include "base/printable_text.h"
#include "machine/pace.h"
#include "machine/warnings.h"

namespace SpeedSetting {

bool parse(const std::string& text, uint64_t& steps_per_second) {
    if (text == "max") {
        steps_per_second = Pace::UNPACED;
        return true;
    }
    uint64_t value = 0;
    // The count goes into a local first, so a refused text such as "0" leaves the caller's
    // variable untouched.
    if (!read_count(text, Pace::MAX_STEPS_PER_SECOND, value) || value < 1) return false;
    steps_per_second = value;
    return true;
}

uint64_t from_environment() {
    const char* text = std::getenv("MORVIK_SPEED");
    // Unset is no mistake and gets no warning; set but empty goes on to parse, which refuses it.
    if (text == nullptr) return Pace::DEFAULT_STEPS_PER_SECOND;
    uint64_t speed = Pace::DEFAULT_STEPS_PER_SECOND;
    if (parse(text, speed)) return speed;
    // The value came from outside: it is shown escaped, so that the line stays one plain line.
    const std::string shown = printable_text(text);
    // The upper limit is spelled out in this text: change it together with
    // Pace::MAX_STEPS_PER_SECOND.
    Machine::warn(
        "MORVIK_SPEED=\"%s\" is not a whole number of steps a second from 1 to 10000000000 or "
        "\"max\"; using %llu",
        shown.c_str(), static_cast<unsigned long long>(Pace::DEFAULT_STEPS_PER_SECOND));
    return Pace::DEFAULT_STEPS_PER_SECOND;
}

}  // namespace SpeedSetting
