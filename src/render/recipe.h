#pragma once
// A picture's recipe: the morvik-render options that paint it again exactly, as plain text that
// every file a run writes can carry (a PNG's text chunk, a GIF's comment), and back from such a
// text to its options. The text is a line of words as a shell takes them ('quoted' where a word
// needs it), so that it can also be pasted after morvik-render.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/render_options.h"

namespace Recipe {

// The PNG text chunk's keyword that holds the recipe, and the one that holds the digest.
inline constexpr const char* PNG_KEYWORD = "morvik-render";
inline constexpr const char* PNG_DIGEST_KEYWORD = "morvik-digest";
// A GIF comment that holds a recipe starts with this and a blank.
inline constexpr std::string_view GIF_PREFIX = "morvik-render";
// The longest recipe read: more than any the program writes. A palette file's name is the
// longest part, up to a path's 4096 bytes, and quoting for the shell can make each of its bytes
// four ('\'' for a quote).
constexpr size_t MAX_TEXT = 65536;

// The options that paint the request's picture after `steps` steps: type, multipliers, palette
// and steps always; the size, the generator, the start, the tone and the scale when they are not
// morvik's own; for an animation (a GIF's recipe) its frames, spacing, rate and hold, and for a
// colour cycle its frames and rate.
std::string text(const RenderOptions::RenderRequest& request, uint64_t steps, bool animation);

// The options of a recipe, each as its name and value ("--type", "2"), in the recipe's order;
// false with the reason in `problem` when the text is not a recipe: a word that is not one of
// the picture's options, an option without its value or given twice, a control character, an
// unclosed quote, no --steps, or more than MAX_TEXT bytes.
bool read(std::string_view text, std::vector<std::pair<std::string, std::string>>& options,
          std::string& problem);

}  // namespace Recipe
