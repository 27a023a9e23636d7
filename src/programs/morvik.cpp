// morvik: the interactive random-walk picture generator.
#include <cstdio>

#include "driver/driver.h"
#include "machine/files.h"
#include "machine/host.h"

int main(int argc, char** argv) {
    Files::open_standard_descriptors();
    // Before the terminal is taken over: the version is one plain line for scripts.
    if (Driver::asks_for_version(argc, argv)) {
        std::puts(Driver::version_line());
        return 0;
    }
    Host::start();
    const bool usage = Driver::asks_for_usage(argc, argv);
    Driver::run(Driver::make_command_text(usage ? "" : Driver::command_tail(argc, argv)));
}
