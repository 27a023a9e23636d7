/*
 * Resolves a palette name to a ColourMap, then either loads that map into the indexed screen or
 * gives its 8-bit colours. The two classic maps are passed on to their own modules through the
 * bool overloads; own colours are kept at 8 bits and reduced to 6 only for the screen.
 */
#include "colourmap/colour_map_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "colourmap/formula_maps.h"
#include "colourmap/gamma_map.h"
#include "colourmap/gimp_palette.h"
#include "colourmap/linear_gray_map.h"
#include "machine/files.h"
#include "screen/indexed_screen.h"

namespace ColourMapChoice {

namespace {

// The 6-bit component nearest to an 8-bit one: c8 x 63 / 255, rounded.
PackedColour six_bit(uint8_t component) {
    // Adding 127, just under half the divisor, makes the integer division round to nearest: 128
    // gives 8191 / 255 = 32, and 255 gives 63.
    return (component * 63 + 127) / 255;
}

// A palette file is small; more than this is not one (and a device would never end).
constexpr size_t MAX_PALETTE_BYTES = 1 << 20;

// The whole of a plain file, or false with the reason in `why`.
bool read_small_file(const char* name, std::string& text, std::string& why) {
    const int fd = Files::open_plain_file(name, why);
    if (fd < 0) return false;
    struct stat info {};
    bool fine = fstat(fd, &info) == 0;
    if (!fine) why = std::strerror(errno);
    if (fine && static_cast<uint64_t>(info.st_size) > MAX_PALETTE_BYTES) {
        why = "larger than a palette file (1 MiB)";
        fine = false;
    }
    char buffer[4096];
    // The size is checked again here because a file can grow after fstat; text passes the limit by
    // at most one buffer.
    while (fine && text.size() <= MAX_PALETTE_BYTES) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read before any byte arrives is no failure, so the read is
        // tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            fine = false;
        }
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return fine;
}

}  // namespace

void install_palette(bool gamma_map) {
    if (gamma_map)
        GammaMap::install_palette();
    else
        LinearGrayMap::install_palette();
}

void colours_8bit(bool gamma_map, uint8_t out[256][3]) {
    for (int16_t k = 0; k < 256; ++k) {
        int16_t red = 0, green = 0, blue = 0;
        if (gamma_map)
            GammaMap::lookup_8bit(k, red, green, blue);
        else
            LinearGrayMap::lookup_8bit(k, red, green, blue);
        out[k][0] = static_cast<uint8_t>(red);
        out[k][1] = static_cast<uint8_t>(green);
        out[k][2] = static_cast<uint8_t>(blue);
    }
}

void install_palette(const ColourMap& map) {
    if (map.kind != ColourMap::OWN_COLOURS) {
        install_palette(map.kind == ColourMap::GAMMA);
        return;
    }
    for (int16_t k = 0; k < 256; ++k) {
        const uint8_t* colour = map.own[k];
        // Red lies in the lowest byte, green in the next, blue above: 255, 128, 0 becomes 63 + 256
        // x 32 = 8255.
        IndexedScreen::set_palette_entry(
            k, six_bit(colour[0]) + 256 * six_bit(colour[1]) + 65536 * six_bit(colour[2]));
    }
}

void colours_8bit(const ColourMap& map, uint8_t out[256][3]) {
    if (map.kind != ColourMap::OWN_COLOURS) {
        colours_8bit(map.kind == ColourMap::GAMMA, out);
        return;
    }
    // sizeof must be taken of the member, an array of 768 bytes; the parameter out is only a
    // pointer.
    std::memcpy(out, map.own, sizeof map.own);
}

PaletteReading read_named(const std::string& name, ColourMap& map, std::string& why) {
    if (name == "gamma" || name == "linear") {
        map.kind = name == "gamma" ? ColourMap::GAMMA : ColourMap::LINEAR;
        return PaletteReading::FOUND;
    }
    // The kind changes before the colours are known, so the map is usable only after FOUND.
    map.kind = ColourMap::OWN_COLOURS;
    // Formula names come before files: a file called plain "fire" is never opened under that name.
    if (FormulaMaps::colours_named(name, map.own)) return PaletteReading::FOUND;
    std::string contents;
    if (!read_small_file(name.c_str(), contents, why)) return PaletteReading::UNREADABLE;
    if (!GimpPalette::read(contents, map.own, why)) return PaletteReading::BAD_FILE;
    return PaletteReading::FOUND;
}

}  // namespace ColourMapChoice
