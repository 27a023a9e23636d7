#pragma once
// The recipes that morvik-render's PNG and GIF files carry, read back: --from FILE paints the
// file's recipe again, --info FILE tells what the file holds and whether its pixels still match
// the digest written with them.
#include <cstdint>
#include <string>

namespace PictureRecipe {

// The texts that a still PNG of the painted surface carries: the program and its version, the
// recipe, and the surface's digest.
std::string software();
std::string digest_comment(const std::string& digest);  // a GIF's last comment

// morvik-render's RecipeSource (render/render_options.h) for --from.
bool read_recipe(const std::string& file, std::string& recipe, uint8_t colours[256][3],
                 std::string& problem);

// --info FILE on standard output; returns the exit status: 0, or 1 when the file cannot be read,
// holds no recipe, or its pixels do not match its digest (with one line on standard error).
int show_info(const std::string& file);

}  // namespace PictureRecipe
