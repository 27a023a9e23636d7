// The headless host: keys come from the script, nothing is presented, nobody is at the console.
#include <cstdio>
#include <cstdlib>

#include "base/program_name.h"
#include "host_headless/scripted_keys.h"
#include "machine/failure_note.h"
#include "machine/fatal_signals.h"
#include "machine/files.h"
#include "machine/host.h"
#include "machine/keyboard.h"

namespace Host {

// A batch run ended by a signal leaves no temporary file behind.
void start() {
    FatalSignals::install(Files::close_all);
}

const StudioSettings& studio_settings() {
    static const StudioSettings defaults;
    return defaults;
}

void settings_read(const PlotSettings&, const std::string&) {}

void look_at_input() {
    ScriptedKeys::end_of_chunk();
}

void key_handed_over() {}

void present_now() {}
void present_if_due() {}
void video_mode_changed() {}

bool user_at_console() {
    return false;
}

void discard_typed_keys() {
    Machine::discard_keys();
}

void wait_for_key() {}

void end_program(int status) {
    Files::close_all();
    std::fflush(stdout);
    if (*Machine::failure_note() != '\0')
        std::fprintf(stderr, "%s: %s\n", program_name(), Machine::failure_note());
    std::exit(status);
}

}  // namespace Host
