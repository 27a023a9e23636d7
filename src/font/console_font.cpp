#include "font/console_font.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ConsoleFont {

namespace {

constexpr unsigned char PSF1_MAGIC[2] = {0x36, 0x04};
constexpr unsigned char PSF1_MODE_512 = 0x01;
constexpr unsigned char PSF1_MODE_HAS_TABLE = 0x02;
constexpr uint16_t PSF1_SEPARATOR = 0xFFFF;
constexpr uint16_t PSF1_SEQUENCE = 0xFFFE;

constexpr unsigned char PSF2_MAGIC[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t PSF2_HAS_TABLE = 0x01;
constexpr unsigned char PSF2_SEPARATOR = 0xFF;
constexpr unsigned char PSF2_SEQUENCE = 0xFE;
constexpr size_t PSF2_HEADER_SIZE = 32;

// Larger than any console font; a bigger file is no font.
constexpr size_t MAX_FILE_SIZE = 4 << 20;

// The fonts of console-setup-linux and kbd that look like a VGA text screen's and cover ASCII.
constexpr const char* VGA_LOOK_FONTS[] = {"Uni2-VGA16.psf.gz",   "Uni1-VGA16.psf.gz",
                                          "Uni3-VGA16.psf.gz",   "Lat15-VGA16.psf.gz",
                                          "default8x16.psfu.gz", "default8x16.psf.gz"};

// Where each glyph of a font lies and which characters it shows.
struct Layout {
    size_t glyphs_at = 0;
    size_t glyph_count = 0;
    size_t glyph_size = 0;  // bytes per glyph: 16 one-byte rows
    size_t table_at = 0;    // the Unicode table after the glyphs, when has_table
    bool has_table = false;
    bool psf2 = false;
};

uint32_t little_endian(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool read_layout(const unsigned char* bytes, size_t size, Layout& layout, std::string& problem) {
    if (size >= 4 && std::memcmp(bytes, PSF1_MAGIC, 2) == 0) {
        layout.glyph_count = (bytes[2] & PSF1_MODE_512) != 0 ? 512 : 256;
        layout.has_table = (bytes[2] & PSF1_MODE_HAS_TABLE) != 0;
        layout.glyph_size = bytes[3];
        layout.glyphs_at = 4;
        if (layout.glyph_size != GLYPH_HEIGHT) {
            problem = "its glyphs are " + std::to_string(layout.glyph_size) + " rows high, not 16";
            return false;
        }
    } else if (size >= PSF2_HEADER_SIZE && std::memcmp(bytes, PSF2_MAGIC, 4) == 0) {
        layout.psf2 = true;
        layout.glyphs_at = little_endian(bytes + 8);
        layout.has_table = (little_endian(bytes + 12) & PSF2_HAS_TABLE) != 0;
        layout.glyph_count = little_endian(bytes + 16);
        layout.glyph_size = little_endian(bytes + 20);
        const uint32_t height = little_endian(bytes + 24);
        const uint32_t width = little_endian(bytes + 28);
        if (width != GLYPH_WIDTH || height != GLYPH_HEIGHT || layout.glyph_size != GLYPH_HEIGHT) {
            problem = "its glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
                      ", not 8 x 16";
            return false;
        }
    } else {
        problem = "it is not a PSF font";
        return false;
    }
    // Sizes from the file are checked one by one, so that no product or sum can wrap.
    if (layout.glyphs_at > size || layout.glyph_count > (size - layout.glyphs_at) / GLYPH_HEIGHT) {
        problem = "it ends inside its glyphs";
        return false;
    }
    layout.table_at = layout.glyphs_at + layout.glyph_count * GLYPH_HEIGHT;
    return true;
}

// The code point of the UTF-8 character at bytes[at] (moving at past it); -1 for anything that
// is not one whole character.
int32_t next_utf8(const unsigned char* bytes, size_t end, size_t& at) {
    const unsigned char lead = bytes[at++];
    if (lead < 0x80) return lead;
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) return -1;
    int32_t code = lead & (0x3F >> more);
    for (; more > 0; --more) {
        if (at >= end || (bytes[at] & 0xC0) != 0x80) return -1;
        code = code << 6 | (bytes[at++] & 0x3F);
    }
    return code;
}

// The glyph that shows each ASCII character, from the font's Unicode table: the first glyph
// that lists the character alone (sequences of combining characters are passed over).
void glyphs_from_table(const unsigned char* bytes, size_t size, const Layout& layout,
                       int32_t glyph_of[128]) {
    size_t at = layout.table_at;
    for (size_t glyph = 0; glyph < layout.glyph_count && at < size; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            int32_t code = 0;
            if (layout.psf2) {
                if (at >= size) return;
                if (bytes[at] == PSF2_SEPARATOR) {
                    ++at;
                    break;
                }
                if (bytes[at] == PSF2_SEQUENCE) {
                    ++at;
                    in_sequence = true;
                    continue;
                }
                code = next_utf8(bytes, size, at);
            } else {
                if (at + 2 > size) return;
                const auto value = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
                at += 2;
                if (value == PSF1_SEPARATOR) break;
                if (value == PSF1_SEQUENCE) {
                    in_sequence = true;
                    continue;
                }
                code = value;
            }
            if (!in_sequence && code >= 0 && code < 128 && glyph_of[code] < 0)
                glyph_of[code] = static_cast<int32_t>(glyph);
        }
    }
}

bool read_file(const char* path, std::vector<unsigned char>& bytes, std::string& problem) {
    // gzopen reads a file that is not gzipped as it is.
    errno = 0;
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) {
        problem = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return false;
    }
    unsigned char chunk[16384];
    for (;;) {
        const int got = gzread(file, chunk, sizeof chunk);
        if (got < 0) {
            int code = 0;
            const char* message = gzerror(file, &code);
            problem = code == Z_ERRNO ? std::strerror(errno) : message;
            gzclose(file);
            return false;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > MAX_FILE_SIZE) {
            problem = "it is too large for a console font";
            gzclose(file);
            return false;
        }
    }
    gzclose(file);
    return true;
}

}  // namespace

bool parse(const unsigned char* bytes, size_t size, Glyphs& glyphs, std::string& problem) {
    Layout layout;
    if (!read_layout(bytes, size, layout, problem)) return false;
    int32_t glyph_of[128];
    for (int code = 0; code < 128; ++code) glyph_of[code] = -1;
    if (layout.has_table) {
        glyphs_from_table(bytes, size, layout, glyph_of);
    } else {
        // Without a table the glyphs stand in character order.
        for (int code = 0; code < 128; ++code)
            if (static_cast<size_t>(code) < layout.glyph_count) glyph_of[code] = code;
    }
    std::memset(glyphs.rows, 0, sizeof glyphs.rows);
    for (int code = 32; code < 127; ++code) {
        if (glyph_of[code] < 0) {
            problem = std::string("it has no glyph for '") + static_cast<char>(code) + "'";
            return false;
        }
        const unsigned char* glyph =
            bytes + layout.glyphs_at + static_cast<size_t>(glyph_of[code]) * layout.glyph_size;
        std::memcpy(glyphs.rows[code], glyph, GLYPH_HEIGHT);
    }
    return true;
}

bool read(const char* path, Glyphs& glyphs, std::string& problem) {
    std::vector<unsigned char> bytes;
    return read_file(path, bytes, problem) && parse(bytes.data(), bytes.size(), glyphs, problem);
}

namespace {

// The names of the plain files in a folder, in name order; none when it cannot be read. Only
// plain files: opening a FIFO found there would wait for a writer.
std::vector<std::string> plain_files(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        struct stat info {};
        const std::string path = folder + "/" + entry->d_name;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The step of the order of preference that a font file's name belongs to.
int preference_step(const std::string& name) {
    for (const char* font : VGA_LOOK_FONTS)
        if (name == font) return 0;
    if (name.find("VGA16") != std::string::npos || name.find("8x16") != std::string::npos) return 1;
    return 2;
}

}  // namespace

std::vector<std::string> other_font_files(const std::vector<std::string>& folders) {
    std::vector<std::vector<std::string>> names;
    for (const std::string& folder : folders) names.push_back(plain_files(folder));
    std::vector<std::string> files;
    for (int step = 0; step <= 2; ++step) {
        for (size_t f = 0; f < folders.size(); ++f) {
            if (step == 0) {
                // The VGA look in its own order, not in name order.
                for (const char* font : VGA_LOOK_FONTS)
                    if (std::binary_search(names[f].begin(), names[f].end(), std::string(font)))
                        files.push_back(folders[f] + "/" + font);
                continue;
            }
            for (const std::string& name : names[f])
                if (preference_step(name) == step) files.push_back(folders[f] + "/" + name);
        }
    }
    return files;
}

std::string read_other_font(const std::vector<std::string>& folders, Glyphs& glyphs) {
    for (const std::string& path : other_font_files(folders)) {
        std::string problem;
        if (read(path.c_str(), glyphs, problem)) return path;
    }
    return "";
}

}  // namespace ConsoleFont
