#pragma once
// The entry point's work: the command text and the fixed sequence of stages of one run.
#include <string>
#include <string_view>

#include "base/plot_settings.h"

namespace Driver {

// The command-line tail normalised: leading blanks removed, cut before the first CR or NUL,
// a-z in upper case.
std::string make_command_text(std::string_view tail);

// The tail as the program received it: its arguments joined by single blanks, at most 126
// characters, as a single command line would have been handed over.
std::string command_tail(int argc, char** argv);

// The two requests that are not options, each only as the one argument: "--help", "-h" or "/?"
// asks for the usage screen (the empty command line's), "--version" for the version line.
bool asks_for_usage(int argc, char** argv);
bool asks_for_version(int argc, char** argv);
// "morvik <version>", without a line end.
const char* version_line();

// The welcome block of a run with options: the greeting, the notice, an empty row, the echo of
// the command text and another empty row.
void write_welcome(const std::string& command_text);

// The run's settings as the option parser left them (the defaults before it has run), for a
// front end that offers the picture in the form the run would save it.
const PlotSettings& settings_of_run();

// Runs the stages of one run and ends the program.
[[noreturn]] void run(const std::string& command_text);

}  // namespace Driver
