#pragma once
// The pause before the picture: a prompt line and an animated row of marks until a key.
#include <string>

namespace StartPrompt {

// Writes the prompt (and the save reminder when a file is to be written), then sweeps marks along
// row 20 until a key is pressed; that key is consumed.
void wait_for_start(const std::string& save_name);

// Puts the animation back where it stands at program start. The program waits once per run, so
// only a harness that runs several waits as separate runs needs it.
void reset_animation();

}  // namespace StartPrompt
