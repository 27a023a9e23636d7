#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/png_file.h"
#include "render/render_options.h"

namespace {

using RenderOptions::OutputFormat;
using RenderOptions::RenderRequest;

// getopt_long rearranges argv, so every call gets its own modifiable copy.
RenderRequest read(std::vector<std::string> args) {
    args.insert(args.begin(), "morvik-render");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return RenderOptions::read_arguments(static_cast<int>(args.size()), argv.data());
}

TEST(RenderOptions, DefaultsLeaveMorviksOwnSettings) {
    const RenderRequest request = read({"--steps", "10", "-o", "a.tga"});
    EXPECT_EQ(request.settings.picture_type, ORIGINAL_PSET);
    EXPECT_EQ(request.settings.x_multiplier, 1);
    EXPECT_EQ(request.settings.y_multiplier, 1);
    EXPECT_TRUE(request.settings.gamma_map);
    EXPECT_EQ(request.steps, 10u);
    EXPECT_EQ(request.output, "a.tga");
    EXPECT_EQ(request.format, OutputFormat::TARGA);
    EXPECT_FALSE(request.stats);
    EXPECT_FALSE(request.quiet);
}

TEST(RenderOptions, ReadsEveryOptionAtItsLimits) {
    const RenderRequest request =
        read({"--type=4", "--x", "-32768", "--y", "+32767", "--map", "linear", "--steps",
              "9223372036854775807", "--stats", "--quiet", "--output=out/P.PNG"});
    EXPECT_EQ(request.settings.picture_type, FILLED_BOXES);
    EXPECT_EQ(request.settings.x_multiplier, -32768);
    EXPECT_EQ(request.settings.y_multiplier, 32767);
    EXPECT_FALSE(request.settings.gamma_map);
    EXPECT_EQ(request.steps, RenderOptions::MAX_STEPS);
    EXPECT_EQ(request.output, "out/P.PNG");
    EXPECT_EQ(request.format, OutputFormat::PNG);
    EXPECT_TRUE(request.stats);
    EXPECT_TRUE(request.quiet);

    const RenderRequest again = read({"-o", "x.tga", "--steps", "0", "--map", "gamma", "--raw"});
    EXPECT_EQ(again.steps, 0u);
    EXPECT_TRUE(again.settings.gamma_map);
    EXPECT_EQ(again.format, OutputFormat::RAW);
}

TEST(RenderOptions, ExtensionChoosesTheFormatInAnyCase) {
    struct Case {
        const char* name;
        bool raw;
        OutputFormat format;
    };
    const Case cases[] = {
        {"a.tga", false, OutputFormat::TARGA}, {"dir.png/A.TgA", false, OutputFormat::TARGA},
        {"a.PNG", false, OutputFormat::PNG},   {"a.raw", false, OutputFormat::RAW},
        {"a.Raw", false, OutputFormat::RAW},   {"a.png", true, OutputFormat::RAW},
        {"picture", true, OutputFormat::RAW},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderOptions::format_of(c.name, c.raw), c.format) << c.name;
}

TEST(RenderOptionsDeathTest, BadOrMissingOptionsEndWithOneLineAndStatus1) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // regular expression for the whole line on standard error
    };
    const std::string ok_tail[] = {"--steps", "1", "-o", "a.tga"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), std::begin(ok_tail), std::end(ok_tail));
        return args;
    };
    const Case cases[] = {
        {with({"--type", "5"}), "bad value '5' for --type: .* from 0 to 4"},
        {with({"--type", "-1"}), "bad value '-1' for --type"},
        {with({"--type", "2x"}), "bad value '2x' for --type"},
        {with({"--x", "40000"}), "bad value '40000' for --x: .* from -32768 to 32767"},
        {with({"--y", "-32769"}), "bad value '-32769' for --y"},
        {with({"--y", ""}), "bad value '' for --y"},
        {with({"--map", "foo"}), "bad value 'foo' for --map: it must be gamma or linear"},
        {with({"--map", "Gamma"}), "bad value 'Gamma' for --map"},
        {{"--steps", "-1", "-o", "a.tga"}, "bad value '-1' for --steps: .* 9223372036854775807"},
        {{"--steps", "abc", "-o", "a.tga"}, "bad value 'abc' for --steps"},
        {{"--steps", "9223372036854775808", "-o", "a.tga"}, "bad value '9223372036854775808'"},
        {{"--steps", "1 ", "-o", "a.tga"}, "bad value '1 ' for --steps"},
        {{"-o", "a.tga"}, "missing --steps"},
        {{"--steps", "1"}, "missing -o FILE"},
        {{"--steps", "1", "-o", "a.bmp"}, "cannot tell the format of 'a.bmp'"},
        {{"--steps", "1", "-o", "tga"}, "cannot tell the format of 'tga'"},
        {{"--steps", "1", "-o", ""}, "bad value '' for --output"},
        {{"--steps", "1", "-o"}, "option '-o' needs a value"},
        {{"-o", "a.tga", "--steps"}, "option '--steps' needs a value"},
        {with({"--colour"}), "unknown option '--colour'"},
        {with({"-z"}), "unknown option '-z'"},
        {with({"-\xc3x"}), "unknown option '-\xc3'"},
        {with({"--st"}), "unknown option '--st'"},
        {with({"--stats=yes"}), "unknown option '--stats=yes'"},
        {with({"extra"}), "unexpected argument 'extra'"},
        // Control characters are shown escaped, so that the problem stays one line.
        {with({"--map", "a\nb"}), "bad value 'a\\\\x0Ab' for --map"},
        {with({"x\x7f\n"}), "unexpected argument 'x\\\\x7F\\\\x0A'"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(read(c.args), testing::ExitedWithCode(1),
                    std::string("^morvik-render: ") + c.message + ".*\n$")
            << c.args[0] << " " << c.args[1];
    }
}

TEST(RenderOptionsDeathTest, HelpListsEveryOptionAndExits0) {
    EXPECT_EXIT(
        {
            // Keeps the help out of the test log; the text itself is checked below.
            if (std::freopen("/dev/null", "w", stdout) == nullptr) std::exit(2);
            read({"--help"});
        },
        testing::ExitedWithCode(0), "");
    for (const char* option : {"--type", "--x", "--y", "--map", "--steps", "--output", "--raw",
                               "--stats", "--quiet", "--help", "0 paints nothing"})
        EXPECT_NE(std::strstr(RenderOptions::help_text(), option), nullptr) << option;
}

// A PNG file read back with the library's plain reader, with no transformation applied.
struct DecodedPng {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> indices;
};

struct MemoryReader {
    const std::vector<uint8_t>& bytes;
    size_t position;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->position + length > reader->bytes.size()) png_error(png, "read past the end");
    std::memcpy(out, reader->bytes.data() + reader->position, length);
    reader->position += length;
}

DecodedPng decode(const std::vector<uint8_t>& bytes) {
    DecodedPng decoded;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the file";
        return DecodedPng{};
    }
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    decoded.width = png_get_image_width(png, info);
    decoded.height = png_get_image_height(png, info);
    decoded.bit_depth = png_get_bit_depth(png, info);
    decoded.colour_type = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0)
        decoded.palette.assign(colours, colours + count);
    decoded.indices.resize(size_t{decoded.width} * decoded.height);
    for (png_uint_32 y = 0; y < decoded.height; ++y)
        png_read_row(png, decoded.indices.data() + size_t{y} * decoded.width, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

TEST(PngFile, IndicesAndPaletteSurviveTheRoundTrip) {
    // Not square, so that a swap of width and height or of rows shows; every index appears.
    constexpr uint32_t WIDTH = 40, HEIGHT = 7;
    std::vector<uint8_t> indices(WIDTH * HEIGHT);
    for (size_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<uint8_t>(k * 37 % 256);
    indices[0] = 255;
    indices[WIDTH * HEIGHT - 1] = 0;
    uint8_t palette[256][3];
    for (int k = 0; k < 256; ++k) {
        palette[k][0] = static_cast<uint8_t>(k);
        palette[k][1] = static_cast<uint8_t>(255 - k);
        palette[k][2] = static_cast<uint8_t>(k * 7);
    }

    const DecodedPng decoded =
        decode(PngFile::encode_indexed(indices.data(), WIDTH, HEIGHT, palette));
    EXPECT_EQ(decoded.width, WIDTH);
    EXPECT_EQ(decoded.height, HEIGHT);
    EXPECT_EQ(decoded.bit_depth, 8);
    EXPECT_EQ(decoded.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(decoded.indices, indices);
    ASSERT_EQ(decoded.palette.size(), 256u);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(decoded.palette[k].red, palette[k][0]) << k;
        EXPECT_EQ(decoded.palette[k].green, palette[k][1]) << k;
        EXPECT_EQ(decoded.palette[k].blue, palette[k][2]) << k;
    }
}

}  // namespace
