#pragma once
// The painting of a batch picture, shared by morvik-render and the batch page: the surface set
// up exactly as morvik sets it up before painting, then the walk fed by a scripted key that
// arrives at keyboard check N, so that the picture is the one morvik shows after N steps.
#include <cstdint>

#include "render/render_options.h"

namespace BatchPainting {

// Who hears from the walk while it paints: report(checks made) about every `interval` checks,
// reached(check) at the check `first_stop` and then at each check it returns (0: no more).
// Null functions hear nothing.
struct Listeners {
    uint64_t interval = 0;
    void (*report)(uint64_t polls_made) = nullptr;
    uint64_t first_stop = 0;
    uint64_t (*reached)(uint64_t check) = nullptr;
};

// The surface of the request's size (blank), its palette, the generator's start, and no key.
void prepare_surface(const RenderOptions::RenderRequest& request);
// Paints the request's N steps on the prepared surface; paint always makes at least one step
// before it polls, so zero steps paints nothing.
void paint_steps(const RenderOptions::RenderRequest& request, const Listeners& listeners);

}  // namespace BatchPainting
