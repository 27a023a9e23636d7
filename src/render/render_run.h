#pragma once
// morvik-render: paints the exact picture of N steps without a keyboard or a window and writes
// it as TARGA, indexed PNG or the raw indices. The painting is morvik's own code, fed by a
// scripted key that arrives at keyboard check N, so the picture is the one morvik shows after
// N steps.
namespace RenderRun {

// The whole run of the program; returns its exit status.
int run(int argc, char** argv);

}  // namespace RenderRun
