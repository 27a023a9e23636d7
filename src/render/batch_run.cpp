/*
 * Reads a batch's text, splits it into numbered lines of words, and runs the lines in forked
 * processes, a limited number at a time. The parent parses each line before forking, to catch
 * unusable ones and to learn the output's name; the child parses the words again through run_one.
 * A child's standard error goes to a memory file, which the parent reads after the child has ended
 * and turns into the line's result. Results are held back until those of earlier lines are
 * printed, so output keeps the order of the file whatever order the children end in.
 */
#include "render/batch_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/failure.h"
#include "base/printable_text.h"
#include "render/child_processes.h"
#include "render/render_options.h"

namespace BatchRun {

namespace {

// A batch file is text of a line a run; more than this is not one (and a device would never end).
constexpr size_t MAX_BATCH_BYTES = 64 << 20;

std::string quoted(std::string_view text) {
    std::string shown = "'";
    shown += printable_text(text);
    shown += '\'';
    return shown;
}

// Carriage return counts as a blank, so a file with CRLF line ends leaves no stray character on
// its last word.
bool is_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r';
}

// The text of the batch: the named file, or standard input for "-".
std::string read_batch(const std::string& name) {
    const bool from_input = name == "-";
    const int fd = from_input ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RenderOptions::usage_error("cannot read the batch file " + quoted(name) + ": " +
                                   std::strerror(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            RenderOptions::usage_error("cannot read the batch file " + quoted(name) + ": " +
                                       std::strerror(errno));
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
        // Checked after each read, so an endless input is given up at most one buffer past the
        // limit.
        if (text.size() > MAX_BATCH_BYTES)
            RenderOptions::usage_error("the batch file " + quoted(name) +
                                       " is larger than a batch file (64 MiB)");
    }
    if (!from_input) close(fd);
    return text;
}

// What the parent knows of a line before it runs: the file it writes, or why it cannot run.
struct Prepared {
    std::string output;
    std::string problem;
    bool sheet = false;
    bool jobs_given = false;
};

// Parses a line without running it. A non-empty problem means that no process is to be started for
// the line; the output name matters just when there is no problem.
Prepared prepare(const Line& line) {
    Prepared prepared;
    if (!line.problem.empty()) {
        prepared.problem = line.problem;
        return prepared;
    }
    std::vector<std::string> words = line.words;
    words.insert(words.begin(), "morvik-render");
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not grow or change from here on, and
    // must outlive the parsing.
    for (std::string& word : words) argv.push_back(word.data());
    // The closing null is left out of the count passed on, as with main's own argv; rest gets the
    // same treatment below.
    argv.push_back(nullptr);
    const RenderModes::Modes modes =
        RenderModes::take_modes(static_cast<int>(words.size()), argv.data());
    if (!modes.problem.empty()) {
        prepared.problem = modes.problem;
        return prepared;
    }
    if (modes.mode == RenderModes::Mode::BATCH || modes.mode == RenderModes::Mode::SHOW) {
        prepared.problem =
            "a line of a batch paints a picture or a sheet: --batch and --show "
            "are for the command line";
        return prepared;
    }
    prepared.sheet = modes.mode == RenderModes::Mode::SHEET;
    prepared.jobs_given = modes.jobs != 0;
    std::vector<char*> rest = modes.rest;
    rest.push_back(nullptr);
    const RenderOptions::ArgumentReading reading =
        RenderOptions::parse_arguments(static_cast<int>(modes.rest.size()), rest.data());
    if (reading.help || reading.version || reading.no_arguments)
        prepared.problem =
            "a line of a batch paints a picture: give its options, -o FILE among them";
    else
        prepared.problem = reading.problem;
    prepared.output = reading.request.output;
    return prepared;
}

// A line running in its own process: its error text goes to a file in memory, read when it ends.
struct Running {
    size_t index;
    // The parent's descriptor for the child's error text, held open until the child has been
    // waited for and its text read.
    int error_fd;
};

// The child's part: standard output to nothing (the batch's own output is the results), standard
// error to the line's memory file, then the run itself.
[[noreturn]] void run_child(const Line& line, const Prepared& prepared, int error_fd,
                            int (*run_one)(int argc, char** argv)) {
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing >= 0) dup2(nothing, STDOUT_FILENO);
    // The copies that dup2 makes do not carry the close-on-exec flag, and whatever the run prints
    // as an error now lands in the memory file.
    dup2(error_fd, STDERR_FILENO);
    std::vector<std::string> words = line.words;
    words.insert(words.begin(), "morvik-render");
    // The batch's lines run beside each other already: a sheet among them paints on one
    // processor unless its line says otherwise.
    if (prepared.sheet && !prepared.jobs_given) words.emplace_back("-j1");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Leaves through end_child, so that the child never returns into the parent's loop in run and
    // starts lines of its own.
    ChildProcesses::end_child(run_one(static_cast<int>(words.size()), argv.data()));
}

// The child inherited this descriptor over fork and shares its file offset, which its writes have
// left at the end; without the seek the parent would read nothing.
std::string text_of(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

// The line's result from its error text: the last line is a failure's reason, the lines before
// it (warnings) are passed on to standard error.
std::string result_of(const Line& line, const Prepared& prepared, int status,
                      const std::string& errors) {
    std::string text = errors;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t last_start = text.rfind('\n');
    std::string last = last_start == std::string::npos ? text : text.substr(last_start + 1);
    const std::string before = last_start == std::string::npos ? "" : text.substr(0, last_start);
    const std::string number = std::to_string(line.number) + ": ";
    if (status == 0) {
        if (!text.empty()) std::fprintf(stderr, "line %s%s\n", number.c_str(), text.c_str());
        return number + printable_text(prepared.output);
    }
    if (!before.empty()) std::fprintf(stderr, "line %s%s\n", number.c_str(), before.c_str());
    const std::string program = "morvik-render: ";
    if (last.compare(0, program.size(), program) == 0) last.erase(0, program.size());
    // With no error text the status itself is the reason: 143 is above 128 and gives "ended by
    // signal 15", while 2 gives "exit status 2".
    if (last.empty())
        last = status > 128 ? "ended by signal " + std::to_string(status - 128)
                            : "exit status " + std::to_string(status);
    return number + "failed: " + last;
}

}  // namespace

// Quoted, escaped and plain pieces that touch are joined into one word: a'b c'"d" gives the single
// word "ab cd". in_word is kept apart from word's content so that '' still yields an empty word.
bool split_words(std::string_view line, std::vector<std::string>& words, std::string& problem) {
    words.clear();
    std::string word;
    bool in_word = false;
    for (size_t at = 0; at < line.size(); ++at) {
        const char ch = line[at];
        if (is_blank(ch)) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (ch == '#' && !in_word) {
            // Within a word # is an ordinary character, so a#b stays whole.
            break;
        } else if (ch == '\\') {
            // Steps onto the escaped character, which is then taken literally, be it a blank, a
            // quote or #.
            if (++at == line.size()) {
                problem = "the line ends in a backslash";
                return false;
            }
            word += line[at];
            in_word = true;
        } else if (ch == '\'' || ch == '"') {
            const size_t close = line.find(ch, at + 1);
            // When no closing quote exists, close is npos and substr clamps the length to the rest
            // of the line; inside is used just after that case has been ruled out. Double quotes
            // need the scan below instead, because the first " found may be an escaped one.
            std::string_view inside = line.substr(at + 1, close - at - 1);
            if (ch == '"') {
                // Inside double quotes a backslash keeps the next ", \, $ or ` as itself.
                size_t end = at + 1;
                std::string kept;
                for (; end < line.size() && line[end] != '"'; ++end) {
                    if (line[end] == '\\' && end + 1 < line.size() &&
                        std::strchr("\"\\$`", line[end + 1]) != nullptr)
                        ++end;
                    kept += line[end];
                }
                if (end >= line.size()) {
                    problem = "a double quote is not closed";
                    return false;
                }
                word += kept;
                // Leaves at on the closing quote, which the loop's own increment then passes.
                at = end;
            } else {
                if (close == std::string_view::npos) {
                    problem = "a quote is not closed";
                    return false;
                }
                word.append(inside);
                at = close;
            }
            in_word = true;
        } else {
            word += ch;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return true;
}

std::vector<Line> read_lines(std::string_view text) {
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view content = text.substr(0, end);
        // A last line without a newline takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines are counted too, so the numbers match the file as an editor
        // shows it.
        ++number;
        Line line;
        line.number = number;
        // A line that cannot be split is kept with its problem, so that it gets a failed result in
        // its place; one without words is dropped.
        if (!split_words(content, line.words, line.problem))
            line.problem = "cannot read the line: " + line.problem;
        else if (line.words.empty())
            continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

int run(const RenderModes::Modes& modes, int (*run_one)(int argc, char** argv)) {
    const std::vector<Line> lines = read_lines(read_batch(modes.batch_file));
    const int jobs = ChildProcesses::jobs_for(modes.jobs, static_cast<int>(lines.size()));
    std::vector<std::string> results(lines.size());
    std::vector<bool> done(lines.size(), false);
    std::vector<Prepared> prepared(lines.size());
    std::map<pid_t, Running> running;
    size_t next = 0, printed = 0;
    bool all_fine = true;
    // Stores a result, then prints the unbroken run of finished ones. If the second line ends
    // before the first, printed stays at 0 and nothing appears; when the first ends, both are
    // printed.
    const auto finish = [&](size_t index, const std::string& result, bool fine) {
        results[index] = result;
        done[index] = true;
        all_fine = all_fine && fine;
        for (; printed < lines.size() && done[printed]; ++printed)
            std::printf("%s\n", results[printed].c_str());
        // Flushed each time, so that a reader on a pipe sees results as they come.
        std::fflush(stdout);
    };
    while (next < lines.size() || !running.empty()) {
        while (static_cast<int>(running.size()) < jobs && next < lines.size()) {
            const size_t index = next++;
            prepared[index] = prepare(lines[index]);
            // A line that cannot run takes no process slot; its result is recorded at once and the
            // filling goes on.
            if (!prepared[index].problem.empty()) {
                finish(index,
                       std::to_string(lines[index].number) + ": failed: " + prepared[index].problem,
                       false);
                continue;
            }
            // Made before the fork, so that parent and child hold the same file.
            const int error_fd = memfd_create("morvik-render batch line", MFD_CLOEXEC);
            if (error_fd < 0) raise_failure(DEVICE_FAULT);
            const pid_t child = ChildProcesses::fork_child();
            if (child == 0) run_child(lines[index], prepared[index], error_fd, run_one);
            running[child] = Running{index, error_fd};
        }
        // Happens when the remaining lines all had problems: with no child left, waiting would
        // fail and end the whole batch.
        if (running.empty()) continue;
        int status = 0;
        const pid_t child = ChildProcesses::wait_any(status);
        if (child < 0) raise_failure(DEVICE_FAULT);
        const auto found = running.find(child);
        if (found == running.end()) continue;
        // Copied out, because erasing the entry destroys the one that found refers to.
        const Running ended = found->second;
        running.erase(found);
        const std::string errors = text_of(ended.error_fd);
        close(ended.error_fd);
        finish(ended.index, result_of(lines[ended.index], prepared[ended.index], status, errors),
               status == 0);
    }
    return all_fine ? 0 : 1;
}

}  // namespace BatchRun
