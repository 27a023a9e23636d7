// morvik-render: exact pictures of N steps from scripts.
#include "render/render_run.h"

int main(int argc, char** argv) {
    return RenderRun::run(argc, argv);
}
