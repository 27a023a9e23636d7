// The closing line's words as the shell reads them back: each word is printed by sh and by bash
// from a script that holds it as the command shows it, and must come back byte for byte.
#include "host_live/repaint_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// What the shell makes of `printf %s WORD` in a script file.
std::string as_the_shell_reads(const char* shell, const std::string& word) {
    char script[] = "/tmp/morvik-shell-word-XXXXXX";
    const int fd = mkstemp(script);
    if (fd < 0) return "(no script file)";
    close(fd);
    std::ofstream(script, std::ios::binary) << "printf %s " << word << "\n";
    std::string read;
    if (FILE* out = popen((std::string(shell) + " " + script).c_str(), "r")) {
        char buffer[256];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, out)) > 0) read.append(buffer, count);
        pclose(out);
    }
    unlink(script);
    return read;
}

TEST(RepaintCommand, EveryWordIsReadBackAsItsBytesAndShowsThem) {
    struct Case {
        std::string word;
        const char* shown;
    };
    const Case cases[] = {
        {"PIC.TGA", "PIC.TGA"},
        {"pics/A.TGA", "pics/A.TGA"},
        {"/usr/bin/morvik-render", "/usr/bin/morvik-render"},
        {"A&B.TGA", "'A&B.TGA'"},  // unquoted, the shell would start A in the background
        {"A B.TGA", "'A B.TGA'"},
        {"it's", "'it'\\''s'"},
        {"", "''"},
        {"$HOME`id`;|<>*?~#!(){}=", "'$HOME`id`;|<>*?~#!(){}='"},
        {"back\\slash", "'back\\slash'"},
        {"caf\xc3\xa9.TGA", "'caf\xc3\xa9.TGA'"},
        // What would not show as itself goes through printf, every byte that is not plain ASCII
        // in octal: the line then reads as the bytes lie.
        {"A\xe2\x80\xae"
         "GPJ.TGA",
         "\"$(printf 'A\\342\\200\\256GPJ.TGA')\""},
        {"\xef\xbb\xbf%'\\\xc3\xa9", "\"$(printf '\\357\\273\\277%%\\047\\\\\\303\\251')\""},
        {"A\x1b]2;X\x07", "\"$(printf 'A\\033]2;X\\007')\""},
        {"\xff\xfe", "\"$(printf '\\377\\376')\""},
    };
    for (const Case& c : cases) {
        const std::string word = RepaintCommand::shell_word(c.word);
        EXPECT_EQ(word, c.shown);
        EXPECT_EQ(as_the_shell_reads("sh", word), c.word) << word;
        EXPECT_EQ(as_the_shell_reads("bash", word), c.word) << word;
    }
}

}  // namespace
