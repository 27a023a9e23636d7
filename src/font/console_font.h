#pragma once
// The 8 x 16 console font that the window draws the text screen with, and morvik-render the
// labels of a contact sheet: a PSF file (version 1 or 2, gzipped or plain) as Linux consoles
// use, read once at start. Only the glyphs of the characters the text screen shows are kept (see
// base/screen_character.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ConsoleFont {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
// The font read when MORVIK_FONT names none: Debian's console-setup-linux installs it.
constexpr const char* DEFAULT_PATH = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";
// Where another font is looked for when that one cannot be read: console-setup's folder, then
// kbd's as other systems install it.
inline const std::vector<std::string> OTHER_FONT_FOLDERS = {
    "/usr/share/consolefonts", "/usr/share/kbd/consolefonts", "/usr/lib/kbd/consolefonts"};

// The glyphs of the ASCII characters, one byte a pixel row, the leftmost pixel in the top bit.
struct Glyphs {
    uint8_t rows[128][GLYPH_HEIGHT];
};

// Reads the font from the bytes of a PSF file (uncompressed); false, with the reason in
// problem, when they are no PSF font of 8 x 16 glyphs that has every printable ASCII character.
bool parse(const unsigned char* bytes, size_t size, Glyphs& glyphs, std::string& problem);
// Reads and parses the file, gzipped or not; false with the reason in problem.
bool read(const char* path, Glyphs& glyphs, std::string& problem);

// The plain files of the folders that may hold another font, in the order of preference: first
// the fonts with the look of a VGA text screen that covers ASCII (Uni2-VGA16, Uni1-VGA16,
// Uni3-VGA16, Lat15-VGA16 and kbd's default8x16), then every other file whose name says VGA16
// or 8x16, then all the rest; in each of these steps folder by folder, in name order.
std::vector<std::string> other_font_files(const std::vector<std::string>& folders);
// Reads the first of those files that is a usable font (a file that is none is passed over):
// its path, or empty when none is.
std::string read_other_font(const std::vector<std::string>& folders, Glyphs& glyphs);

}  // namespace ConsoleFont
