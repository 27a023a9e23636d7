// morvik-render: exact pictures of N steps from scripts.
#include "machine/files.h"
#include "render/render_run.h"

int main(int argc, char** argv) {
    Files::open_standard_descriptors();
    return RenderRun::run(argc, argv);
}
