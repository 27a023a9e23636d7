// Fuzzes the reading of a picture's recipe, the text that a PNG or GIF file carries and --from
// reads: outside input, to be read as carefully as the command line. The first byte chooses the
// command line beside --from; the rest is the recipe's text, handed over as the file's. Checked
// for every input: the reading gives a request or a problem of one line; an accepted request is
// within every option's range; and the recipe that the request writes reads back to the same
// request (so that a repainted file carries a recipe that paints it once more).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "render/recipe.h"
#include "render/render_options.h"
#include "request_ranges.h"

namespace {

using RenderOptions::ArgumentReading;
using RenderOptions::OutputKind;
using RenderOptions::RenderRequest;

// The command lines beside --from FILE: each output kind, and options that replace the recipe's.
const std::vector<std::vector<std::string>> COMMAND_LINES = {
    {"-o", "x.png"},
    {"-o", "x.gif"},
    {"-o", "x.tga"},
    {"-o", "f-%d.png"},
    {"--steps", "+5", "-o", "x.png"},
    {"--palette", "fire", "-o", "x.png"},
    {"--size", "640x400", "-o", "x.gif"},
    {"--scale", "2", "-o", "x.png"},
};

std::string recipe_text;
uint8_t file_colours[256][3];

bool recipe_of_file(const std::string&, std::string& recipe, uint8_t colours[256][3],
                    std::string&) {
    recipe = recipe_text;
    std::memcpy(colours, file_colours, sizeof file_colours);
    return true;
}

ArgumentReading read_with(const std::vector<std::string>& line) {
    std::vector<std::string> words = {"morvik-render", "--from", "picture.png"};
    words.insert(words.end(), line.begin(), line.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return RenderOptions::parse_arguments(static_cast<int>(words.size()), argv.data(),
                                          recipe_of_file);
}

bool same_picture(const RenderRequest& x, const RenderRequest& y) {
    return x.settings.picture_type == y.settings.picture_type &&
           x.settings.x_multiplier == y.settings.x_multiplier &&
           x.settings.y_multiplier == y.settings.y_multiplier && x.steps == y.steps &&
           x.palette.kind == y.palette.kind &&
           std::memcmp(x.palette.own, y.palette.own, sizeof x.palette.own) == 0 &&
           x.palette_name == y.palette_name && x.start == y.start && x.width == y.width &&
           x.height == y.height && x.kind == y.kind && x.format == y.format &&
           x.frames == y.frames && x.spacing == y.spacing && x.fps == y.fps &&
           x.hold_hundredths == y.hold_hundredths && x.scale == y.scale;
}

}  // namespace

void FuzzCheck::show_state() {
    std::fprintf(stderr, "recipe: %s\n", recipe_text.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<std::string>& line = COMMAND_LINES[data[0] % COMMAND_LINES.size()];
    recipe_text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c) file_colours[k][c] = static_cast<uint8_t>(k * 7 + c);

    const ArgumentReading reading = read_with(line);
    CHECK(!reading.help && !reading.version && !reading.no_arguments);
    if (!reading.problem.empty()) {
        CHECK(reading.problem.find_first_of("\r\n") == std::string::npos);
        return 0;
    }
    const RenderRequest& request = reading.request;
    RequestRanges::check(request);
    // The recipe the repainted file would carry paints the same picture (with numbered files,
    // the same frames: each file's own recipe is a still's).
    recipe_text = Recipe::text(request, request.steps, request.kind != OutputKind::STILL);
    std::vector<std::pair<std::string, std::string>> options;
    std::string problem;
    CHECK(Recipe::read(recipe_text, options, problem));
    std::vector<std::string> plain_line = line;
    if (plain_line[0] == "--steps") plain_line.erase(plain_line.begin(), plain_line.begin() + 2);
    const ArgumentReading again = read_with(plain_line);
    CHECK(again.problem.empty());
    CHECK(same_picture(request, again.request));
    return 0;
}
