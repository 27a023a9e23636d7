#pragma once
// The 8 x 16 console font that the window draws the text screen with: a PSF file (version 1 or
// 2, gzipped or plain) as Linux consoles use, read once at start. Only the glyphs of the
// characters the text screen shows are kept (see base/screen_character.h).
#include <cstddef>
#include <cstdint>
#include <string>

namespace ConsoleFont {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
// The font read when MORVIK_FONT names none: Debian's console-setup-linux installs it.
constexpr const char* DEFAULT_PATH = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";

// The glyphs of the ASCII characters, one byte a pixel row, the leftmost pixel in the top bit.
struct Glyphs {
    uint8_t rows[128][GLYPH_HEIGHT];
};

// Reads the font from the bytes of a PSF file (uncompressed); false, with the reason in
// problem, when they are no PSF font of 8 x 16 glyphs that has every printable ASCII character.
bool parse(const unsigned char* bytes, size_t size, Glyphs& glyphs, std::string& problem);
// Reads and parses the file, gzipped or not; false with the reason in problem.
bool read(const char* path, Glyphs& glyphs, std::string& problem);

}  // namespace ConsoleFont
