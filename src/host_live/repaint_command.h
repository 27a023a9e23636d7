#pragma once
// The morvik-render command of the closing line, which paints the picture of the run again, step
// for step: into the file that the save wrote, exactly as it is on disk, or, where the save did
// not write one, into a file that can be written now; run by a morvik-render that the user's
// shell finds. Every word is quoted so that the shell reads it back as its bytes.
#include <cstdint>
#include <string>

#include "base/plot_settings.h"
#include "base/studio_settings.h"

namespace RepaintCommand {

// The command for the run's settings after `steps` steps; `save_file` is the file they save to
// (empty without one). The studio's settings are named where they are not the defaults: the
// palette in place of the map, the tone, the generator and the start.
std::string for_run(const PlotSettings& settings, const StudioSettings& studio,
                    const std::string& save_file, uint64_t steps);

// A word that a POSIX shell reads back as exactly these bytes: as it is when it holds only
// characters that mean nothing to the shell; between single quotes when it holds others that
// show as themselves; and where a character would not (a control character, invalid UTF-8, a
// character that turns the text around or shows as nothing), as "$(printf '...')" with such
// bytes as octal escapes, so that the line shows every byte for what it is. That last form loses
// line feeds at the very end of the word; no word of the command ends in one.
std::string shell_word(const std::string& word);

}  // namespace RepaintCommand
