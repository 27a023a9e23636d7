/*
 * Checks how program arguments become one command tail and how a tail becomes upper-case command
 * text.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

TEST(CommandText, NormalisesTheTail) {
    struct Case {
        std::string tail, text;
    };
    // A carriage return or NUL ends the text; spaces are trimmed at both ends, a lone tab is not.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"  /t3 /fpic", "/T3 /FPIC"},
        {"\t", "\t"},
        {" /x1\r/y2", "/X1"},
        {std::string("/m1\0/t2", 7), "/M1"},
        {"a\xe4z ", "A\xe4Z "},
    };
    for (const Case& c : cases) EXPECT_EQ(Driver::make_command_text(c.tail), c.text) << c.tail;
}

TEST(CommandText, TailJoinsArgumentsAndKeepsAt126Characters) {
    std::string long_arg(200, 'x');
    char prog[] = "morvik", a[] = "/T1", b[] = "/X5";
    char* argv[] = {prog, a, b, long_arg.data()};
    EXPECT_EQ(Driver::command_tail(3, argv), "/T1 /X5");
    // Uncut, the tail would have 7 + 1 + 200 = 208 characters.
    EXPECT_EQ(Driver::command_tail(4, argv).size(), 126u);
    EXPECT_EQ(Driver::command_tail(1, argv), "");
}
