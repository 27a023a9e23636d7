// The terminal's key decoder: escape sequences and UTF-8 characters as single keystrokes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "terminal/terminal.h"

TEST(KeyDecoding, EscapeSequencesBecomeOneKeystrokeEach) {
    struct Case {
        const char* bytes;
        size_t used;
        KeyText key;
    };
    const Case cases[] = {
        {"a", 1, {1, {'a', 0}}},
        {"\x03", 1, {1, {3, 0}}},  // Ctrl+C is an ordinary key
        {"\r", 1, {1, {13, 0}}},
        {"\x1b[A", 3, {2, {0, 72}}},
        {"\x1b[B", 3, {2, {0, 80}}},
        {"\x1b[D", 3, {2, {0, 75}}},
        {"\x1b[C", 3, {2, {0, 77}}},
        {"\x1bOA", 3, {2, {0, 72}}},
        {"\x1b[1;5C", 6, {2, {0, 77}}},  // with a modifier: still the arrow
        {"\x1b[H", 3, {2, {0, 71}}},
        {"\x1b[1~", 4, {2, {0, 71}}},
        {"\x1b[F", 3, {2, {0, 79}}},
        {"\x1b[4~", 4, {2, {0, 79}}},
        {"\x1b[5~", 4, {2, {0, 73}}},
        {"\x1b[6~", 4, {2, {0, 81}}},
        {"\x1b[2~", 4, {2, {0, 82}}},
        {"\x1b[3~x", 4, {2, {0, 83}}},
        {"\x1bOP", 3, {2, {0, 59}}},
        {"\x1bOS", 3, {2, {0, 62}}},
        {"\x1b[15~", 5, {2, {0, 63}}},
        {"\x1b[17~", 5, {2, {0, 64}}},
        {"\x1b[21~", 5, {2, {0, 68}}},
        {"\x1b[23~", 5, {2, {0, 133}}},
        {"\x1b[24~", 5, {2, {0, 134}}},
        {"\x1b[[A", 4, {2, {0, 59}}},  // the Linux console's F1
        {"\x1b[99~", 5, {0, {0, 0}}},  // no code: taken and ignored
        {"\x1b[200x", 6, {0, {0, 0}}},
        {"\x1bx", 1, {1, {27, 0}}},  // Escape, then x on its own
        {"\x1b\x1b[A", 1, {1, {27, 0}}},
        {"\xc3\xa9z", 2, {1, {0xe9, 0}}},  // one UTF-8 character: one keystroke
        {"\xe2\x82\xac", 3, {1, {'?', 0}}},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes);
        KeyText key{};
        EXPECT_EQ(Terminal::decode_key(bytes, std::strlen(c.bytes), true, key), c.used)
            << c.bytes + 1;
        EXPECT_EQ(key.length, c.key.length) << c.bytes + 1;
        for (int i = 0; i < c.key.length; ++i)
            EXPECT_EQ(key.chars[i], c.key.chars[i]) << c.bytes + 1;
    }
}

// A sequence too long for any key is given up at the same byte however the link split it: cut
// just at the limit or sent whole, the byte after the limit is the next keystroke either way.
TEST(KeyDecoding, AnOverlongSequenceEndsAtTheLimitWhereverTheBytesAreSplit) {
    const std::string sequence = "\x1b[" + std::string(14, '1') + "~";
    const auto* bytes = reinterpret_cast<const unsigned char*>(sequence.data());
    KeyText key{};
    const size_t whole = Terminal::decode_key(bytes, sequence.size(), true, key);
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(Terminal::decode_key(bytes, whole, true, key), whole);
    EXPECT_LT(whole, sequence.size());
}

TEST(KeyDecoding, ABrokenOffSequenceWaitsUnlessNothingMoreComes) {
    const char* starts[] = {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\xc3"};
    for (const char* s : starts) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(s);
        KeyText key{};
        EXPECT_EQ(Terminal::decode_key(bytes, std::strlen(s), true, key), 0u) << s + 1;
        // Nothing followed in time: the bytes are taken, and never left half read.
        EXPECT_GT(Terminal::decode_key(bytes, std::strlen(s), false, key), 0u) << s + 1;
    }
    // A lone Escape key is the character 27.
    KeyText key{};
    const unsigned char escape = 27;
    EXPECT_EQ(Terminal::decode_key(&escape, 1, false, key), 1u);
    EXPECT_EQ(key.length, 1);
    EXPECT_EQ(key.chars[0], 27);
}

// The terminal's answer to the device attributes query is never a keystroke, however long it is;
// whether it lists sixel graphics (parameter 4) is read from it.
TEST(KeyDecoding, DeviceAttributeAnswersAreDroppedAndRead) {
    struct Case {
        const char* bytes;
        size_t length;  // of the answer at the start; 0: none
        bool sixel;
    };
    const Case cases[] = {
        {"\x1b[?1;2c", 7, false},                       // tmux
        {"\x1b[?63;1;2;4;6;9;15;16;22;28c", 28, true},  // xterm as a VT340
        {"\x1b[?62;4c", 8, true},
        {"\x1b[?4c", 5, true},
        {"\x1b[?64;14;44c", 12, false},  // 14 and 44 are not 4
        {"\x1b[?6cq", 5, false},         // the Linux console, then a key
        {"\x1b[?62;4", 0, false},        // not whole yet
        {"\x1b[62;4c", 0, false},        // no question mark: no answer
        {"\x1b[A", 0, false},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes);
        const size_t count = std::strlen(c.bytes);
        bool sixel = !c.sixel;
        EXPECT_EQ(Terminal::attributes_reply(bytes, count, sixel), c.length) << c.bytes + 1;
        if (c.length > 0) {
            EXPECT_EQ(sixel, c.sixel) << c.bytes + 1;
            KeyText key{1, {'x', 0}};
            EXPECT_EQ(Terminal::decode_key(bytes, count, true, key), c.length) << c.bytes + 1;
            EXPECT_TRUE(key.empty()) << c.bytes + 1;
        }
    }
    // A longer answer than any key's sequence, cut short: it waits for its rest, and once nothing
    // more comes all of it is dropped, none of it left over as keys.
    const char* part = "\x1b[?63;1;2;4;6;9;15;16";
    const auto* bytes = reinterpret_cast<const unsigned char*>(part);
    KeyText key{};
    EXPECT_EQ(Terminal::decode_key(bytes, std::strlen(part), true, key), 0u);
    EXPECT_EQ(Terminal::decode_key(bytes, std::strlen(part), false, key), std::strlen(part));
    EXPECT_TRUE(key.empty());
}

TEST(KeyDecoding, ColourRegisterAnswersAreDroppedAndRead) {
    struct Case {
        const char* bytes;
        size_t length;  // of the answer at the start; 0: none
        int registers;
    };
    const Case cases[] = {
        {"\x1b[?1;0;1024S", 12, 1024},                          // xterm as a VT340
        {"\x1b[?1;0;256Sx", 11, 256},  {"\x1b[?1;3;0S", 9, 0},  // the query failed
        {"\x1b[?2;0;640;480S", 0, 0},                           // another item, of four parameters
        {"\x1b[?1;0;25", 0, 0},                                 // not whole yet
        {"\x1b[1;0;256S", 0, 0},                                // no question mark: no answer
    };
    // Leading zeros that put the final byte just past the longest answer: given up as one
    // overlong sequence, ending where the key decoder ends it, and no count read.
    std::string overlong = "\x1b[?1;0;" + std::string(64 - 7 - 3, '0') + "256S";
    const auto* long_bytes = reinterpret_cast<const unsigned char*>(overlong.data());
    int long_registers = -1;
    EXPECT_EQ(Terminal::colour_registers_reply(long_bytes, overlong.size(), long_registers), 0u);
    EXPECT_EQ(long_registers, 0);
    KeyText long_key{};
    EXPECT_EQ(Terminal::decode_key(long_bytes, overlong.size(), true, long_key), 64u);
    EXPECT_TRUE(long_key.empty());
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes);
        const size_t count = std::strlen(c.bytes);
        int registers = -1;
        EXPECT_EQ(Terminal::colour_registers_reply(bytes, count, registers), c.length)
            << c.bytes + 1;
        EXPECT_EQ(registers, c.registers) << c.bytes + 1;
        if (c.length > 0) {
            // Its final byte is that of F4 (ESC [ S): still no key.
            KeyText key{1, {'x', 0}};
            EXPECT_EQ(Terminal::decode_key(bytes, count, true, key), c.length) << c.bytes + 1;
            EXPECT_TRUE(key.empty()) << c.bytes + 1;
        }
    }
}
