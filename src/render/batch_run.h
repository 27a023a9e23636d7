#pragma once
// morvik-render --batch FILE (or - for standard input): one run a line, the options of one
// picture or sheet as a shell would split them (-o in each; lines that are blank or start with
// # are passed over, and # starts a comment after a blank), run -j at a time, each in a process
// of its own, so that a bad line never stops the others. Each line's result is one line on
// standard output, in the order of the file: "N: FILE" or "N: failed: WHY", N the line's number.
#include <string>
#include <string_view>
#include <vector>

#include "render/render_modes.h"

namespace BatchRun {

// One run of the batch: its line's number and its words.
struct Line {
    int number = 0;
    std::vector<std::string> words;
    std::string problem;  // the words could not be read: a quote not closed
};

// The runs of the batch's text, comments and blank lines left out.
std::vector<Line> read_lines(std::string_view text);

// Splits one line as a shell splits a command's words: blanks between words, 'single quotes'
// and "double quotes" (in which a backslash keeps ", \, $ and ` as themselves), a backslash
// before any other character outside quotes, and # at the start of a word beginning a comment.
// False with the problem when a quote is not closed or the line ends in a backslash.
bool split_words(std::string_view line, std::vector<std::string>& words, std::string& problem);

// The whole batch; `run_one` is morvik-render's run of one line's arguments (argv[0] first),
// called in the line's own process. Returns the exit status: 0 only when every line succeeded.
int run(const RenderModes::Modes& modes, int (*run_one)(int argc, char** argv));

}  // namespace BatchRun
