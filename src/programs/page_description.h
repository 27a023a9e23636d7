#pragma once
// What both web pages hear of a painted picture, for the PNG that morvik-render would write and
// for the digest they show: the recipe (the morvik-render options that paint it again), the
// program and its version, the indices row by row from the top, and the 8-bit colours.
#include <cstdint>
#include <string>

namespace PageDescription {

// Hands them to the page's morvikPage.pictureDescribed, which copies them at once.
void tell_page(const std::string& recipe, const char* program, const uint8_t* indices, int width,
               int height, const uint8_t colours[256][3]);

}  // namespace PageDescription
