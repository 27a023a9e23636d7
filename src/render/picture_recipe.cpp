/*
 * Reads the recipe, digest, palette and pixels out of a PNG or GIF file and checks the pixels
 * against the written digest. Both read_recipe and show_info go through read_picture, which picks
 * the decoder by the file's first bytes and brings the two formats into one PictureFile; a file
 * without a recipe fails there. show_info also hands read_recipe to the option parser to learn the
 * recipe's size, scale and steps, then brings the pixels back to their unscaled size before it
 * hashes them.
 */
#include "render/picture_recipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/printable_text.h"
#include "base/thousands.h"
#include "machine/files.h"
#include "render/gif_reading.h"
#include "render/picture_digest.h"
#include "render/png_file.h"
#include "render/recipe.h"
#include "render/render_options.h"

namespace PictureRecipe {

namespace {

// The space at the end belongs to the prefix: take_gif cuts off exactly this many characters, and
// digest_comment writes with the same constant. Changing it makes the digests in existing GIF
// files unrecognised.
const std::string_view DIGEST_PREFIX = "morvik-digest ";

std::string quoted(const std::string& text) {
    std::string shown = "'";
    shown += printable_text(text);
    shown += '\'';
    return shown;
}

// What a PNG or GIF file says about its picture.
struct PictureFile {
    bool png = false;
    int width = 0, height = 0;  // the file's pixels
    // Kept apart from the text, so that an empty recipe still counts as one.
    bool has_recipe = false;
    std::string recipe;
    std::string digest;  // written in the file; empty when none is
    // True for a GIF; for a PNG only with 8-bit palette pixels and no interlacing. Without it
    // there are no indices to compare.
    bool indexed = false;
    std::vector<uint8_t> indices;  // the file's, at its size
    uint8_t colours[256][3] = {};
    uint32_t frames = 0;  // a GIF's
};

enum class Signature : uint8_t { PNG, GIF, OTHER };

// The kind of file by its first bytes; false with the reason when it cannot be read.
bool signature_of(const std::string& file, Signature& signature, std::string& problem) {
    std::string why;
    const int fd = Files::open_plain_file(file.c_str(), why);
    if (fd < 0) {
        problem = "cannot read " + quoted(file) + ": " + why;
        return false;
    }
    unsigned char start[8] = {};
    const ssize_t got = read(fd, start, sizeof start);
    close(fd);
    // Six bytes are enough for a GIF, a PNG needs all eight; anything shorter is OTHER, which
    // read_picture refuses.
    if (got == 8 && std::memcmp(start, "\x89PNG\r\n\x1a\n", 8) == 0)
        signature = Signature::PNG;
    else if (got >= 6 &&
             (std::memcmp(start, "GIF87a", 6) == 0 || std::memcmp(start, "GIF89a", 6) == 0))
        signature = Signature::GIF;
    else
        signature = Signature::OTHER;
    return true;
}

// The first recipe text wins and later ones are passed over, while of several digests the last one
// stays. The indices are moved out of `contents`, not copied.
void take_png(PngFile::Contents& contents, PictureFile& picture) {
    picture.png = true;
    picture.width = static_cast<int>(contents.width);
    picture.height = static_cast<int>(contents.height);
    picture.indexed = contents.indexed;
    picture.indices = std::move(contents.indices);
    std::memcpy(picture.colours, contents.palette, sizeof picture.colours);
    for (const PngFile::Text& text : contents.texts) {
        if (text.keyword == Recipe::PNG_KEYWORD && !picture.has_recipe) {
            picture.has_recipe = true;
            picture.recipe = text.text;
        } else if (text.keyword == Recipe::PNG_DIGEST_KEYWORD) {
            picture.digest = text.text;
        }
    }
}

void take_gif(GifReading::Contents& contents, PictureFile& picture) {
    picture.width = contents.width;
    picture.height = contents.height;
    picture.indexed = true;
    picture.indices = std::move(contents.indices);
    picture.frames = contents.frames;
    std::memcpy(picture.colours, contents.palette, sizeof picture.colours);
    // The space keeps a longer word that merely starts with the prefix from being taken for it. A
    // comment shorter than the prefix compares unequal, so substr starts within the comment or at
    // its end.
    const std::string prefix = std::string(Recipe::GIF_PREFIX) + " ";
    for (const std::string& comment : contents.comments) {
        if (comment.compare(0, prefix.size(), prefix) == 0 && !picture.has_recipe) {
            picture.has_recipe = true;
            picture.recipe = comment.substr(prefix.size());
        } else if (comment.compare(0, DIGEST_PREFIX.size(), DIGEST_PREFIX) == 0) {
            picture.digest = comment.substr(DIGEST_PREFIX.size());
        }
    }
}

// The file's recipe, and with `with_pixels` its picture; false with the whole problem line.
bool read_picture(const std::string& file, bool with_pixels, PictureFile& picture,
                  std::string& problem) {
    // Without pixels a GIF is read only up to its first frame once a comment was seen, so `digest`
    // and `frames` may be incomplete then; a caller that needs them must ask for the pixels.
    Signature signature = Signature::OTHER;
    if (!signature_of(file, signature, problem)) return false;
    std::string why;
    if (signature == Signature::PNG) {
        PngFile::Contents contents;
        if (!PngFile::read(file, with_pixels, contents, why)) {
            problem = "cannot read the PNG file " + quoted(file) + ": " + printable_text(why);
            return false;
        }
        take_png(contents, picture);
    } else if (signature == Signature::GIF) {
        GifReading::Contents contents;
        if (!GifReading::read(file, with_pixels, contents, why)) {
            problem = "cannot read the GIF file " + quoted(file) + ": " + printable_text(why);
            return false;
        }
        take_gif(contents, picture);
    } else {
        problem = quoted(file) + " is neither a PNG nor a GIF file: only those carry a recipe";
        return false;
    }
    if (!picture.has_recipe) {
        problem = quoted(file) +
                  " holds no recipe: only the PNG and GIF files that morvik-render and the web "
                  "pages write carry one";
        return false;
    }
    return true;
}

// The picture's own indices from the file's, each a block of scale x scale; false when a block
// is not of one index, which no file of the recipe holds.
bool unscaled(const PictureFile& picture, int width, int height, int scale,
              std::vector<uint8_t>& out) {
    // The caller must have checked that the file is exactly width * scale by height * scale, since
    // `indices` is read by that size without further tests.
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const auto file_width = static_cast<size_t>(picture.width);
    for (int y = 0; y < height * scale; ++y) {
        const uint8_t* row = picture.indices.data() + static_cast<size_t>(y) * file_width;
        for (int x = 0; x < width * scale; ++x) {
            uint8_t& pixel = out[static_cast<size_t>(y / scale) * static_cast<size_t>(width) +
                                 static_cast<size_t>(x / scale)];
            // In this order the top left pixel of a block comes first and sets the value; the
            // others must equal it. At scale 2 the file's pixel (3, 5) is compared with pixel (1,
            // 2) of `out`, which was set from the file's pixel (2, 4).
            if (x % scale == 0 && y % scale == 0)
                pixel = row[x];
            else if (row[x] != pixel)
                return false;
        }
    }
    return true;
}

}  // namespace

std::string software() {
    return std::string("morvik-render ") + MORVIK_VERSION;
}

std::string digest_comment(const std::string& digest) {
    return std::string(DIGEST_PREFIX) + digest;
}

bool read_recipe(const std::string& file, std::string& recipe, uint8_t colours[256][3],
                 std::string& problem) {
    PictureFile picture;
    if (!read_picture(file, false, picture, problem)) return false;
    recipe = picture.recipe;
    // The size is taken from the member: the parameter `colours` is a pointer, and its sizeof
    // would be that of a pointer.
    std::memcpy(colours, picture.colours, sizeof picture.colours);
    return true;
}

int show_info(const std::string& file) {
    PictureFile picture;
    std::string problem;
    if (!read_picture(file, true, picture, problem)) RenderOptions::usage_error(problem);
    // The recipe read as --from reads it, for a file of the same kind: what it paints.
    std::string from = file;
    std::string output = picture.png ? "info.png" : "info.gif";
    std::string option_from = "--from", option_output = "-o", program = "morvik-render";
    char* argv[] = {program.data(),       option_from.data(), from.data(),
                    option_output.data(), output.data(),      nullptr};
    const RenderOptions::ArgumentReading reading =
        RenderOptions::parse_arguments(5, argv, read_recipe);
    if (!reading.problem.empty()) RenderOptions::usage_error(reading.problem);
    const RenderOptions::RenderRequest& request = reading.request;

    std::printf("recipe: %s\n", printable_text(picture.recipe).c_str());
    std::printf("size: %dx%d", request.width, request.height);
    if (request.scale > 1)
        std::printf(" (the file %dx%d, scale %d)", picture.width, picture.height, request.scale);
    std::printf("\nsteps: %s\n", with_thousands(request.steps).c_str());
    if (!picture.png) std::printf("frames: %s\n", with_thousands(picture.frames).c_str());

    std::vector<uint8_t> indices;
    // This guards the call of unscaled below, which must come last in its chain. A 320x200 recipe
    // at scale 3 needs a file of 960x600.
    const bool sized = picture.width == request.width * request.scale &&
                       picture.height == request.height * request.scale;
    const bool readable = picture.indexed && sized &&
                          unscaled(picture, request.width, request.height, request.scale, indices);
    const std::string digest =
        readable ? PictureDigest::of_indices(indices.data(), indices.size()) : "";
    const bool written = !picture.digest.empty();
    // The digest in the file is preferred and, being text from outside, goes through
    // printable_text. Without one the computed digest is shown, which is empty when the pixels
    // could not be brought back to the recipe's size.
    std::printf("digest: %s\n", printable_text(written ? picture.digest : digest).c_str());
    if (!written && readable) {
        std::printf("pixels: no digest is written in the file; the one above is theirs\n");
        return 0;
    }
    if (readable && digest == picture.digest) {
        std::printf("pixels: they match the digest written with them\n");
        return 0;
    }
    // Reached on a mismatch, and also when the pixels are not readable, whether or not a digest is
    // written; both end with status 1.
    if (readable)
        std::printf("pixels: they do not match the digest written with them; theirs is %s\n",
                    digest.c_str());
    else
        std::printf("pixels: not the recipe's picture (%s)\n", !picture.indexed
                                                                   ? "not indexed colours"
                                                               : !sized ? "another size"
                                                                        : "scaled unevenly");
    // Flushed so that the report comes before the error line where both streams go to the same
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "morvik-render: the pixels of %s do not match its digest\n",
                 quoted(file).c_str());
    return 1;
}

}  // namespace PictureRecipe
