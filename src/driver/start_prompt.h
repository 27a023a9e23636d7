#pragma once
// The pause before the picture: a prompt line and an animated row of marks until a key.
#include <string>

namespace StartPrompt {

void wait_for_start(const std::string& save_name);

}  // namespace StartPrompt
