/*
 * Turns a picture's pixel counts into a table of 256 palette entries, then uses such a table
 * either to build a colour list or to repaint the installed palette. entries_of is the core: it
 * starts from the identity and lets one of two helpers overwrite entries 1 to 255. The other
 * functions only count pixels for it or apply its result, and nothing is kept between calls.
 */
#include "colourmap/tone_map.h"

#include <cstring>

#include "machine/video.h"
#include "screen/indexed_screen.h"

namespace ToneMap {

namespace {

constexpr int TOP = 255;
constexpr int SPREAD = TOP - 1;  // the painted entries 1 to 255

// 1 + round(SPREAD x part / whole), halves up, for 0 <= part <= whole and whole > 0.
uint8_t spread_entry(uint64_t part, uint64_t whole) {
    // Adding whole before dividing by 2 x whole rounds halves up in integers: part 1 of 4 gives
    // (508 + 4) / 8 = 64, so entry 65.
    return static_cast<uint8_t>(1 + (2 * SPREAD * part + whole) / (2 * whole));
}

void stretch(int lowest, int highest, uint8_t entries[256]) {
    for (int index = 1; index <= TOP; ++index) {
        if (index <= lowest)
            entries[index] = 1;
        else if (index >= highest)
            entries[index] = TOP;
        else
            entries[index] = spread_entry(static_cast<uint64_t>(index - lowest),
                                          static_cast<uint64_t>(highest - lowest));
    }
}

void equalize(const uint64_t counts[256], int lowest, uint8_t entries[256]) {
    uint64_t painted = 0;
    for (int index = 1; index <= TOP; ++index) painted += counts[index];
    // Taken off both sides so that the lowest index starts the scale. Counts 10, 10, 20 give the
    // middle one 10 of 30, entry 86.
    const uint64_t below = counts[lowest];  // c(lo): the lowest index's own pixels
    uint64_t cumulative = 0;
    for (int index = 1; index <= TOP; ++index) {
        cumulative += counts[index];
        entries[index] =
            index <= lowest ? uint8_t{1} : spread_entry(cumulative - below, painted - below);
    }
}

}  // namespace

void entries_of(Tone tone, const uint64_t counts[256], uint8_t entries[256]) {
    for (int index = 0; index <= TOP; ++index) entries[index] = static_cast<uint8_t>(index);
    int lowest = 0, highest = 0;
    for (int index = 1; index <= TOP; ++index) {
        if (counts[index] == 0) continue;
        if (lowest == 0) lowest = index;
        highest = index;
    }
    // Equal bounds mean one painted index, or none when both are still 0; returning here also
    // keeps the helpers from dividing by zero.
    if (tone == Tone::CLASSIC || lowest == highest) return;
    if (tone == Tone::STRETCH)
        stretch(lowest, highest, entries);
    else
        equalize(counts, lowest, entries);
}

void entries_of_pixels(Tone tone, const uint8_t* pixels, size_t count, uint8_t entries[256]) {
    uint64_t counts[256] = {};
    if (tone != Tone::CLASSIC)
        for (size_t k = 0; k < count; ++k) ++counts[pixels[k]];
    entries_of(tone, counts, entries);
}

void colours_through(const uint8_t entries[256], const uint8_t colours[256][3],
                     uint8_t out[256][3]) {
    for (int index = 0; index <= TOP; ++index) std::memcpy(out[index], colours[entries[index]], 3);
}

void toned_colours(Tone tone, const uint8_t* pixels, size_t count, const uint8_t colours[256][3],
                   uint8_t out[256][3]) {
    uint8_t entries[256];
    entries_of_pixels(tone, pixels, count, entries);
    colours_through(entries, colours, out);
}

void turned_palette(const uint8_t colours[256][3], int turn, uint8_t out[256][3]) {
    // out must not overlap colours, since wrapped indices read rows from the start again.
    std::memcpy(out[0], colours[0], 3);
    for (int index = 1; index <= TOP; ++index)
        std::memcpy(out[index], colours[(index + turn) & TOP], 3);
}

void install_toned_palette(const uint8_t entries[256]) {
    uint8_t installed[256][3];
    // Lookups need the colours from before the loop, so they come from a copy.
    std::memcpy(installed, Machine::video.palette, sizeof installed);
    for (int16_t index = 0; index <= TOP; ++index) {
        const uint8_t* colour = installed[entries[index]];
        IndexedScreen::set_palette_entry(index, colour[0] + 256 * colour[1] + 65536 * colour[2]);
    }
}

}  // namespace ToneMap
