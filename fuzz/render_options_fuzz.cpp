// Fuzzes morvik-render's argument reading. The input is the argument list, the arguments
// separated by NUL bytes; each goes in a heap block of exactly its size, so that
// AddressSanitizer stops any read past an argument or past the list. Checked for every list:
// it gives exactly one of a request, the help, the version, "no arguments" or a problem; a problem
// is one line; an accepted request is one that the renderer can carry out as it stands (its kind
// and format match the name, the steps, frames and settings are within their ranges); and
// reading the same list again gives the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "render/name_pattern.h"
#include "render/render_options.h"
#include "request_ranges.h"

namespace {

using RenderOptions::ArgumentReading;
using RenderOptions::OutputFormat;
using RenderOptions::OutputKind;
using RenderOptions::RenderRequest;

constexpr size_t MAX_ARGUMENTS = 32;

// The argument list as main would get it: argv[argc] is null, every string is its own block.
struct ArgumentList {
    std::vector<std::unique_ptr<char[]>> strings;
    std::vector<char*> argv;

    void add(std::string_view text) {
        strings.emplace_back(new char[text.size() + 1]);
        std::memcpy(strings.back().get(), text.data(), text.size());
        strings.back()[text.size()] = '\0';
    }
    int argc() const { return static_cast<int>(strings.size()); }
    char** make_argv() {
        argv.clear();
        for (const auto& string : strings) argv.push_back(string.get());
        argv.push_back(nullptr);
        return argv.data();
    }
};

ArgumentList arguments_of(const uint8_t* data, size_t size) {
    ArgumentList list;
    list.add("morvik-render");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size() && list.strings.size() <= MAX_ARGUMENTS) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        list.add(input.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t k = 0; k < suffix.size(); ++k) {
        char ch = text[text.size() - suffix.size() + k];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != suffix[k]) return false;
    }
    return true;
}

bool is_argument(const ArgumentList& list, const std::string& text) {
    for (const auto& string : list.strings)
        if (std::string_view(string.get()).find(text) != std::string_view::npos) return true;
    return false;
}

// The name as the argument spelt it: a percent sign of a single file's name was written %%.
std::string with_percent_doubled(const std::string& name) {
    std::string out;
    for (const char ch : name) {
        out += ch;
        if (ch == '%') out += '%';
    }
    return out;
}

void check_format(OutputFormat format, const std::string& name) {
    switch (format) {
        case OutputFormat::TARGA:
            CHECK(ends_with_ignoring_case(name, ".tga"));
            break;
        case OutputFormat::PNG:
            CHECK(ends_with_ignoring_case(name, ".png"));
            break;
        case OutputFormat::RAW:
            break;
        default:
            BROKEN("a format outside the three");
    }
    if (ends_with_ignoring_case(name, ".raw")) CHECK(format == OutputFormat::RAW);
}

void check_request(const RenderRequest& request, const ArgumentList& list) {
    RequestRanges::check(request);
    // Frame 1's name, or the single file's: never empty, and what the frames are named after.
    const std::string first_name = NamePattern::file_name(request.pattern, 1);
    CHECK(!first_name.empty());
    switch (request.kind) {
        case OutputKind::STILL:
            CHECK(!request.pattern.numbered && first_name == request.output);
            CHECK(is_argument(list, with_percent_doubled(request.output)));
            check_format(request.format, request.output);
            break;
        case OutputKind::GIF:
            CHECK(!request.pattern.numbered && first_name == request.output);
            CHECK(is_argument(list, with_percent_doubled(request.output)));
            CHECK(ends_with_ignoring_case(request.output, ".gif"));
            break;
        case OutputKind::NUMBERED:
            CHECK(request.pattern.numbered);
            CHECK(is_argument(list, request.output));
            CHECK(NamePattern::file_name(request.pattern, 10000).size() >= first_name.size());
            check_format(request.format, first_name);
            break;
        default:
            BROKEN("a kind outside the three");
    }
}

bool same_reading(const ArgumentReading& a, const ArgumentReading& b) {
    const RenderRequest& x = a.request;
    const RenderRequest& y = b.request;
    if (a.help != b.help || a.version != b.version || a.no_arguments != b.no_arguments ||
        a.problem != b.problem)
        return false;
    if (a.help || a.version || a.no_arguments || !a.problem.empty()) return true;
    return x.settings.picture_type == y.settings.picture_type && x.palette.kind == y.palette.kind &&
           std::memcmp(x.palette.own, y.palette.own, sizeof x.palette.own) == 0 &&
           x.palette_name == y.palette_name && x.start == y.start &&
           x.settings.x_multiplier == y.settings.x_multiplier &&
           x.settings.y_multiplier == y.settings.y_multiplier && x.steps == y.steps &&
           x.output == y.output && x.format == y.format && x.stats == y.stats &&
           x.quiet == y.quiet && x.kind == y.kind && x.frames == y.frames &&
           x.spacing == y.spacing && x.fps == y.fps && x.hold_hundredths == y.hold_hundredths &&
           x.scale == y.scale && x.width == y.width && x.height == y.height &&
           x.info_file == y.info_file &&
           NamePattern::file_name(x.pattern, 7) == NamePattern::file_name(y.pattern, 7);
}

}  // namespace

void FuzzCheck::show_state() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArgumentList list = arguments_of(data, size);
    const ArgumentReading reading = RenderOptions::parse_arguments(list.argc(), list.make_argv());
    const int outcomes = int{reading.help} + int{reading.version} + int{reading.no_arguments} +
                         int{!reading.problem.empty()};
    CHECK(outcomes <= 1);
    CHECK(reading.no_arguments == (list.argc() == 1));
    if (!reading.problem.empty())
        CHECK(reading.problem.find_first_of("\r\n") == std::string::npos);
    else if (outcomes == 0 && !reading.request.info_file.empty())
        // --info takes no other option.
        CHECK(is_argument(list, reading.request.info_file) && reading.request.output.empty() &&
              reading.request.steps == 0 && !reading.request.stats);
    else if (outcomes == 0)
        check_request(reading.request, list);
    // getopt keeps its place between calls; a second reading must start afresh all the same.
    ArgumentList again = arguments_of(data, size);
    CHECK(same_reading(reading, RenderOptions::parse_arguments(again.argc(), again.make_argv())));
    return 0;
}
