/*
 * Builds the studio settings from four environment variables, one reader each, all filling the
 * same StudioSettings in turn. An unset variable leaves its setting alone without a word; a value
 * that is refused gets a warning and the run goes on. The start must be read after the generator,
 * since the generator decides how high it may be.
 */
#include "machine/studio_environment.h"

#include <cstdlib>
#include <string>

#include "base/printable_text.h"
#include "machine/warnings.h"

namespace StudioEnvironment {

namespace {

// The highest start of each generator: a 24-bit state, or any 64-bit value.
uint64_t highest_start(WalkGeneratorKind kind) {
    return kind == WalkGeneratorKind::LONG ? UINT64_MAX : 0xFFFFFF;
}

void read_tone(StudioSettings& studio) {
    const char* text = std::getenv("MORVIK_TONE");
    if (text == nullptr || tone_named(text, studio.tone)) return;
    Machine::warn(
        "MORVIK_TONE=\"%s\" is not \"classic\", \"equalize\" or \"stretch\"; using classic",
        printable_text(text).c_str());
}

void read_generator(StudioSettings& studio) {
    const char* text = std::getenv("MORVIK_GENERATOR");
    if (text == nullptr || generator_named(text, studio.generator)) return;
    Machine::warn("MORVIK_GENERATOR=\"%s\" is not \"classic\" or \"long\"; using classic",
                  printable_text(text).c_str());
}

// After the generator, whose range it takes.
void read_start(StudioSettings& studio) {
    const char* text = std::getenv("MORVIK_START");
    if (text == nullptr) return;
    uint64_t start = 0;
    const uint64_t highest = highest_start(studio.generator);
    // Parsed into a local first, so that a number out of range never reaches the settings:
    // 16777216 is one too high for the classic generator but within the long one's range.
    if (start_named(text, start) && start <= highest) {
        studio.start = start;
        studio.start_given = true;
        return;
    }
    Machine::warn(
        "MORVIK_START=\"%s\" is not a whole number from 0 to %llu for the %s generator; using "
        "its own start",
        printable_text(text).c_str(), static_cast<unsigned long long>(highest),
        generator_name(studio.generator));
}

void read_palette(StudioSettings& studio) {
    const char* text = std::getenv("MORVIK_PALETTE");
    if (text == nullptr) return;
    // Only an empty value is refused here; any other text is passed on unchecked.
    if (*text != '\0') {
        studio.palette = text;
        return;
    }
    Machine::warn("MORVIK_PALETTE is empty; using the map of /M");
}

}  // namespace

StudioSettings from_environment() {
    StudioSettings studio;
    read_palette(studio);
    read_tone(studio);
    read_generator(studio);
    read_start(studio);
    return studio;
}

}  // namespace StudioEnvironment
