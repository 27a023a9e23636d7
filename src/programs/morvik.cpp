// morvik: the interactive random-walk picture generator.
#include "driver/driver.h"
#include "machine/files.h"
#include "machine/host.h"

int main(int argc, char** argv) {
    Files::open_standard_descriptors();
    Host::start();
    Driver::run(Driver::make_command_text(Driver::command_tail(argc, argv)));
}
