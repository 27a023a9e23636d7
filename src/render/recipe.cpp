#include "render/recipe.h"

#include <algorithm>
#include <array>

#include "base/printable_text.h"
#include "painter/walk_generator.h"

namespace Recipe {

namespace {

using RenderOptions::RenderRequest;

// The options a recipe may hold: those that decide the picture, and nothing that names a file
// to write or changes what is printed.
constexpr std::array<std::string_view, 16> PICTURE_OPTIONS = {
    "--type", "--x",     "--y",      "--map",     "--palette", "--size", "--start", "--generator",
    "--tone", "--steps", "--frames", "--spacing", "--fps",     "--hold", "--scale", "--cycle",
};

// A word as a shell reads it back: as it is when it holds only plain characters, else in single
// quotes (a quote itself as '\'').
std::string shell_word(std::string_view word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789._/-+,:@%=") == std::string_view::npos;
    if (plain) return std::string(word);
    std::string quoted = "'";
    for (const char ch : word) {
        if (ch == '\'')
            quoted += "'\\''";
        else
            quoted += ch;
    }
    return quoted + "'";
}

void add(std::string& out, std::string_view option, std::string_view value) {
    if (!out.empty()) out += ' ';
    out += option;
    out += ' ';
    out += value;
}

// Hundredths of a second as --hold takes them: "2", "0.5", "1.25".
std::string seconds_text(uint32_t hundredths) {
    std::string text = std::to_string(hundredths / 100);
    const uint32_t part = hundredths % 100;
    if (part != 0) {
        text += '.';
        text += static_cast<char>('0' + part / 10);
        if (part % 10 != 0) text += static_cast<char>('0' + part % 10);
    }
    return text;
}

bool is_control(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 32 || byte == 127;
}

// The words of the text as a shell splits them, for the forms shell_word writes: blanks between
// words, single quotes around any run of characters, a backslash before one character.
bool split_words(std::string_view text, std::vector<std::string>& words, std::string& problem) {
    std::string word;
    bool in_word = false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char ch = text[at];
        if (is_control(ch)) {
            problem = "it holds a control character";
            return false;
        }
        if (ch == ' ') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (ch == '\\') {
            if (++at == text.size()) {
                problem = "it ends in a backslash";
                return false;
            }
            // The character after a backslash is taken as it is, so it is checked here.
            if (is_control(text[at])) {
                problem = "it holds a control character";
                return false;
            }
            word += text[at];
        } else if (ch == '\'') {
            const size_t close = text.find('\'', at + 1);
            if (close == std::string_view::npos) {
                problem = "a quote is not closed";
                return false;
            }
            // A quoted part is taken in one piece, so its characters are checked here.
            const std::string_view quoted = text.substr(at + 1, close - at - 1);
            if (std::any_of(quoted.begin(), quoted.end(), is_control)) {
                problem = "it holds a control character";
                return false;
            }
            word.append(quoted);
            at = close;
        } else {
            word += ch;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return true;
}

// --map and --palette name the same thing, the picture's colours: a recipe gives them once.
std::string_view one_colour_option(std::string_view name) {
    return name == "--map" ? "--palette" : name;
}

}  // namespace

std::string text(const RenderRequest& request, uint64_t steps, bool animation) {
    std::string out;
    add(out, "--type", std::to_string(request.settings.picture_type));
    add(out, "--x", std::to_string(request.settings.x_multiplier));
    add(out, "--y", std::to_string(request.settings.y_multiplier));
    add(out, "--palette", shell_word(request.palette_name));
    if (request.width != Machine::SURFACE_WIDTH || request.height != Machine::SURFACE_HEIGHT)
        add(out, "--size", std::to_string(request.width) + "x" + std::to_string(request.height));
    if (request.settings.generator != WalkGeneratorKind::CLASSIC)
        add(out, "--generator", generator_name(request.settings.generator));
    if (request.start != WalkGenerator::default_start(request.settings.generator))
        add(out, "--start", std::to_string(request.start));
    if (request.tone != ToneMap::Tone::CLASSIC) add(out, "--tone", tone_name(request.tone));
    add(out, "--steps", std::to_string(steps));
    if (request.kind == RenderOptions::OutputKind::CYCLE) {
        add(out, "--cycle", std::to_string(request.cycle_frames));
        add(out, "--fps", std::to_string(request.fps));
    }
    // A colour cycle is one still whose palette turns: it takes no time-lapse's options.
    if (animation && request.kind != RenderOptions::OutputKind::CYCLE) {
        add(out, "--frames", std::to_string(request.frames));
        add(out, "--spacing", request.spacing == FrameSchedule::Spacing::LOG ? "log" : "linear");
        add(out, "--fps", std::to_string(request.fps));
        // A video plays once and takes no hold.
        if (request.kind != RenderOptions::OutputKind::VIDEO)
            add(out, "--hold", seconds_text(request.hold_hundredths));
    }
    if (request.scale != 1) add(out, "--scale", std::to_string(request.scale));
    return out;
}

bool read(std::string_view text, std::vector<std::pair<std::string, std::string>>& options,
          std::string& problem) {
    options.clear();
    if (text.size() > MAX_TEXT) {
        problem = "it is longer than " + std::to_string(MAX_TEXT) + " bytes";
        return false;
    }
    std::vector<std::string> words;
    if (!split_words(text, words, problem)) return false;
    bool steps = false;
    for (size_t k = 0; k < words.size(); k += 2) {
        const std::string& name = words[k];
        if (std::find(PICTURE_OPTIONS.begin(), PICTURE_OPTIONS.end(), name) ==
            PICTURE_OPTIONS.end()) {
            problem = "'" + printable_text(name.substr(0, 40)) + "' is not an option of a picture";
            return false;
        }
        if (k + 1 == words.size()) {
            problem = name + " has no value";
            return false;
        }
        for (const auto& option : options) {
            if (one_colour_option(option.first) == one_colour_option(name)) {
                problem = name + (option.first == name
                                      ? " is given twice"
                                      : " and " + option.first +
                                            " are both given: they name the same colours");
                return false;
            }
        }
        steps |= name == "--steps";
        options.emplace_back(name, words[k + 1]);
    }
    if (!steps) {
        problem = "it has no --steps";
        return false;
    }
    return true;
}

}  // namespace Recipe
