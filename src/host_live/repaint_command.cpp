#include "host_live/repaint_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/printable_text.h"
#include "machine/files.h"
#include "machine/video.h"

namespace RepaintCommand {

namespace {

constexpr const char* PROGRAM = "morvik-render";
// The file of a run that saved nothing, or whose save failed: in the working folder where it can
// be written (a number is added where the name is taken, see Files::spare_path).
constexpr const char* SPARE_FILE = "MORVIK.TGA";
// The room the file needs, its 18-byte header aside: three bytes a pixel.
constexpr uint64_t PICTURE_BYTES = 3ull * Machine::SURFACE_WIDTH * Machine::SURFACE_HEIGHT;

bool is_plain(const std::string& word) {
    return !word.empty() && word.find_first_not_of(
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                "0123456789._/-+,") == std::string::npos;
}

// True when the word shows as its bytes: printable_text changes nothing in it but its
// backslashes (which it doubles, and which show as themselves between single quotes).
bool shows_as_itself(std::string word) {
    for (char& ch : word)
        if (ch == '\\') ch = '/';
    return printable_text(word) == word;
}

std::string single_quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char ch : word) {
        if (ch == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(ch);
    }
    return quoted + "'";
}

// printf's format reads a backslash and a percent sign as the start of an escape or a
// conversion; the quote would end the single-quoted format.
std::string printf_word(const std::string& word) {
    std::string format;
    for (const char ch : word) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '%') {
            format += "%%";
        } else if (ch == '\\') {
            format += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f || ch == '\'') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
            format += octal;
        } else {
            format.push_back(ch);
        }
    }
    return "\"$(printf '" + format + "')\"";
}

bool is_program(const std::string& path, struct stat& status) {
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The morvik-render in this program's folder, where there is one.
bool program_beside_this_one(std::string& path, struct stat& status) {
    char text[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", text, sizeof text);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return false;
    const std::string_view own(text, static_cast<size_t>(length));
    const size_t slash = own.rfind('/');
    if (slash == std::string_view::npos) return false;
    path = std::string(own.substr(0, slash + 1)) + PROGRAM;
    return is_program(path, status);
}

// The morvik-render that a shell runs for the plain name: the first on PATH (an empty entry is
// the working folder).
bool program_on_path(struct stat& status) {
    const char* search = std::getenv("PATH");
    if (search == nullptr) return false;
    std::string_view rest = search;
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (is_program((folder.empty() ? "." : folder) + "/" + PROGRAM, status)) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// The plain name where the shell finds the morvik-render beside this program by it (an
// installed copy), else the path of that one (a build folder, which is not on PATH); the plain
// name too where there is none beside this program.
std::string program_word() {
    std::string beside;
    struct stat beside_status, found;
    if (!program_beside_this_one(beside, beside_status)) return PROGRAM;
    if (program_on_path(found) && found.st_dev == beside_status.st_dev &&
        found.st_ino == beside_status.st_ino)
        return PROGRAM;
    return shell_word(beside);
}

// The file that the save wrote; else, where the run ended before its save, the file that the
// save would have written, as long as it can be written; else (no save, a failed one, or a name
// that cannot be written) a spare file that can, so that the painting is not lost.
std::string output_file(const std::string& save_file) {
    if (!Files::saved_path().empty()) return Files::saved_path();
    if (!save_file.empty() && Files::last_error() == 0) {
        const std::string path = Files::writable_path(save_file, PICTURE_BYTES);
        if (!path.empty()) return path;
    }
    return Files::spare_path(SPARE_FILE, PICTURE_BYTES);
}

// morvik-render's -o reads a percent sign as the start of a frame number; %% is one.
std::string output_name_of(const std::string& file) {
    std::string name;
    for (const char ch : file) {
        if (ch == '%') name.push_back('%');
        name.push_back(ch);
    }
    return name;
}

}  // namespace

std::string shell_word(const std::string& word) {
    if (is_plain(word)) return word;
    return shows_as_itself(word) ? single_quoted(word) : printf_word(word);
}

// The studio's options of the command, each only where it is not the default.
std::string studio_options(const StudioSettings& studio) {
    std::string options;
    if (studio.tone != PictureTone::CLASSIC)
        options += " --tone " + std::string(tone_name(studio.tone));
    if (studio.generator != WalkGeneratorKind::CLASSIC)
        options += " --generator " + std::string(generator_name(studio.generator));
    if (studio.start_given) options += " --start " + std::to_string(studio.start);
    return options;
}

std::string for_run(const PlotSettings& settings, const StudioSettings& studio,
                    const std::string& save_file, uint64_t steps) {
    // The palette the driver took; a bad one left /M's map.
    const std::string colours =
        settings.studio_palette
            ? " --palette " + shell_word(studio.palette)
            : std::string(" --map ") + (settings.gamma_map ? "gamma" : "linear");
    return program_word() + " --type " + std::to_string(settings.picture_type) + " --x " +
           std::to_string(settings.x_multiplier) + " --y " + std::to_string(settings.y_multiplier) +
           colours + studio_options(studio) + " --steps " + std::to_string(steps) + " -o " +
           shell_word(output_name_of(output_file(save_file)));
}

}  // namespace RepaintCommand
