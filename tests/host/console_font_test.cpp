// The window's console font: PSF 1 and 2 files, with and without a Unicode table, gzipped or
// not, and the files that are no usable 8 x 16 font.
#include "font/console_font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "work_directory.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Glyph g of a fixture: its number in rows 0 and 1, a fixed pattern below, so that a glyph
// taken from the wrong place shows.
void append_glyphs(Bytes& file, size_t count) {
    for (size_t g = 0; g < count; ++g) {
        file.push_back(static_cast<unsigned char>(g & 0xFF));
        file.push_back(static_cast<unsigned char>(g >> 8));
        for (int row = 2; row < ConsoleFont::GLYPH_HEIGHT; ++row) file.push_back(0x5A);
    }
}

void append_u16(Bytes& file, uint16_t value) {
    file.push_back(static_cast<unsigned char>(value & 0xFF));
    file.push_back(static_cast<unsigned char>(value >> 8));
}

void append_u32(Bytes& file, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back(static_cast<unsigned char>(value >> shift));
}

// A PSF 1 font of 512 glyphs. With a table, glyph 300 + c shows character c, and glyph 1 lists
// 'A' only inside a sequence (a combining pair), which must not make it the glyph of 'A'.
Bytes psf1(bool with_table, unsigned char height = 16) {
    Bytes file = {0x36, 0x04, static_cast<unsigned char>(with_table ? 0x03 : 0x01), height};
    append_glyphs(file, 512);
    if (!with_table) return file;
    for (uint16_t g = 0; g < 512; ++g) {
        if (g == 1) {
            append_u16(file, 0xFFFE);
            append_u16(file, 'A');
            append_u16(file, 0x0301);
        }
        if (g >= 300 && g < 300 + 128) append_u16(file, static_cast<uint16_t>(g - 300));
        append_u16(file, 0xFFFF);
    }
    return file;
}

// A PSF 2 font of 256 glyphs whose table gives glyph 128 + c to character c, after a two-byte
// UTF-8 character (U+00E9) of the same glyph.
Bytes psf2(uint32_t width = 8, uint32_t height = 16) {
    Bytes file = {0x72, 0xB5, 0x4A, 0x86};
    append_u32(file, 0);    // version
    append_u32(file, 32);   // header size
    append_u32(file, 1);    // flags: a Unicode table
    append_u32(file, 256);  // glyphs
    append_u32(file, 16);   // bytes a glyph
    append_u32(file, height);
    append_u32(file, width);
    append_glyphs(file, 256);
    for (uint32_t g = 0; g < 256; ++g) {
        if (g >= 128) {
            file.push_back(0xC3);
            file.push_back(0xA9);
            file.push_back(static_cast<unsigned char>(g - 128));
        }
        file.push_back(0xFF);
    }
    return file;
}

// The glyph number a fixture glyph carries in its first two rows.
int glyph_number(const ConsoleFont::Glyphs& glyphs, char ch) {
    const auto* rows = glyphs.rows[static_cast<unsigned char>(ch)];
    return rows[0] | rows[1] << 8;
}

TEST(ConsoleFont, EachCharacterGetsTheGlyphItsFontGivesIt) {
    struct Case {
        const char* what;
        Bytes file;
        int glyph_of_a;
    };
    const Case cases[] = {
        {"PSF 1 without a table: character order", psf1(false), 'A'},
        {"PSF 1 table, sequences passed over", psf1(true), 300 + 'A'},
        {"PSF 2 table in UTF-8", psf2(), 128 + 'A'},
    };
    for (const Case& c : cases) {
        ConsoleFont::Glyphs glyphs;
        std::string problem;
        ASSERT_TRUE(ConsoleFont::parse(c.file.data(), c.file.size(), glyphs, problem))
            << c.what << ": " << problem;
        EXPECT_EQ(glyph_number(glyphs, 'A'), c.glyph_of_a) << c.what;
        EXPECT_EQ(glyph_number(glyphs, '~'), c.glyph_of_a - 'A' + '~') << c.what;
        EXPECT_EQ(glyphs.rows['A'][15], 0x5A) << c.what << ": the whole glyph is kept";
    }
}

TEST(ConsoleFont, AFileThatIsNoUsableFontSaysWhy) {
    Bytes truncated = psf1(false);
    truncated.resize(4 + 100 * 16);
    Bytes without_tilde = psf2();
    // The table entry of '~' (glyph 254) becomes that of U+00E9 alone.
    const size_t tilde_entry = 32 + 256 * 16 + 128 + (254 - 128) * 4 + 2;
    ASSERT_EQ(without_tilde[tilde_entry], '~');
    without_tilde[tilde_entry] = 0xFF;
    struct Case {
        Bytes file;
        const char* problem;
    };
    const Case cases[] = {
        {{'h', 'e', 'l', 'l', 'o', '!'}, "it is not a PSF font"},
        {psf1(false, 8), "its glyphs are 8 rows high, not 16"},
        {psf2(9, 16), "its glyphs are 9 x 16, not 8 x 16"},
        {truncated, "it ends inside its glyphs"},
        {without_tilde, "it has no glyph for '~'"},
    };
    for (const Case& c : cases) {
        ConsoleFont::Glyphs glyphs;
        std::string problem;
        EXPECT_FALSE(ConsoleFont::parse(c.file.data(), c.file.size(), glyphs, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(ConsoleFont, ReadsGzippedAndPlainFilesAndNamesWhyAFileCannotBeRead) {
    WorkDirectory dir;
    dir.enter("morvik-font");
    const Bytes font = psf2();
    gzFile packed = gzopen("font.psf.gz", "wb");
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(gzwrite(packed, font.data(), static_cast<unsigned>(font.size())),
              static_cast<int>(font.size()));
    ASSERT_EQ(gzclose(packed), Z_OK);
    FILE* plain = std::fopen("font.psf", "wb");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(std::fwrite(font.data(), 1, font.size(), plain), font.size());
    ASSERT_EQ(std::fclose(plain), 0);
    for (const char* path : {"font.psf.gz", "font.psf"}) {
        ConsoleFont::Glyphs glyphs;
        std::string problem;
        EXPECT_TRUE(ConsoleFont::read(path, glyphs, problem)) << path << ": " << problem;
        EXPECT_EQ(glyph_number(glyphs, 'A'), 128 + 'A') << path;
    }
    ConsoleFont::Glyphs glyphs;
    std::string problem;
    EXPECT_FALSE(ConsoleFont::read("missing.psf.gz", glyphs, problem));
    EXPECT_EQ(problem, "No such file or directory");
    dir.leave_and_remove();
}

void write_file(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
}

// Without the configured font another is looked for: the VGA look first in its own order, then
// names that say 8 x 16, then the rest, each step folder by folder; a file that is no usable font
// (or no plain file) is passed over, and nothing found is an empty path.
TEST(ConsoleFont, AnotherFontIsTakenInTheOrderOfPreference) {
    WorkDirectory dir;
    dir.enter("morvik-fonts");
    ASSERT_EQ(std::system("mkdir first second empty && mkfifo first/Aa-VGA16.psf"), 0);
    const Bytes usable = psf2();
    const Bytes too_wide = psf2(9, 16);
    for (const char* name :
         {"first/Lat2-Fixed16.psf.gz", "first/Lat15-VGA16.psf.gz", "first/Uni1-VGA16.psf.gz",
          "second/Uni2-VGA16.psf.gz", "second/default8x16.psfu.gz", "second/Greek-VGA16.psf.gz"})
        write_file(dir.path + "/" + name, usable);
    write_file(dir.path + "/first/Uni2-VGA16.psf.gz", too_wide);
    const std::string first = dir.path + "/first", second = dir.path + "/second";
    const std::vector<std::string> expected = {
        first + "/Uni2-VGA16.psf.gz",    first + "/Uni1-VGA16.psf.gz",
        first + "/Lat15-VGA16.psf.gz",   second + "/Uni2-VGA16.psf.gz",
        second + "/default8x16.psfu.gz", second + "/Greek-VGA16.psf.gz",
        first + "/Lat2-Fixed16.psf.gz"};
    const std::vector<std::string> folders = {first, dir.path + "/missing", second};
    EXPECT_EQ(ConsoleFont::other_font_files(folders), expected);
    ConsoleFont::Glyphs glyphs;
    // The first choice is 9 pixels wide: the next one is read.
    EXPECT_EQ(ConsoleFont::read_other_font(folders, glyphs), first + "/Uni1-VGA16.psf.gz");
    EXPECT_EQ(glyph_number(glyphs, 'A'), 128 + 'A');
    EXPECT_EQ(ConsoleFont::read_other_font({dir.path + "/empty", dir.path + "/missing"}, glyphs),
              "");
    dir.leave_and_remove();
}

// The font the window uses by default is installed with the build's packages, and its letters
// are drawn (a blank has no pixel, a letter has some).
TEST(ConsoleFont, TheDefaultFontReads) {
    ConsoleFont::Glyphs glyphs;
    std::string problem;
    ASSERT_TRUE(ConsoleFont::read(ConsoleFont::DEFAULT_PATH, glyphs, problem)) << problem;
    int lit_in_blank = 0;
    int lit_in_a = 0;
    for (int row = 0; row < ConsoleFont::GLYPH_HEIGHT; ++row) {
        lit_in_blank += __builtin_popcount(glyphs.rows[' '][row]);
        lit_in_a += __builtin_popcount(glyphs.rows['A'][row]);
    }
    EXPECT_EQ(lit_in_blank, 0);
    EXPECT_GT(lit_in_a, 10);
}

}  // namespace
