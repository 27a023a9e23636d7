// The ranges that every request morvik-render accepts keeps, checked by the harnesses of its
// arguments and of a picture's recipe.
#pragma once

#include "fuzz_check.h"
#include "render/render_options.h"

namespace RequestRanges {

inline void check(const RenderOptions::RenderRequest& request) {
    using RenderOptions::OutputFormat;
    using RenderOptions::OutputKind;
    CHECK(request.settings.picture_type >= ORIGINAL_PSET &&
          request.settings.picture_type <= FILLED_BOXES);
    CHECK(request.settings.save_name.empty());
    CHECK(request.steps <= RenderOptions::MAX_STEPS);
    CHECK(request.frames >= 1 && request.frames <= RenderOptions::MAX_FRAMES);
    CHECK(request.fps >= 1 && request.fps <= RenderOptions::MAX_FPS);
    CHECK(request.hold_hundredths <= RenderOptions::MAX_HOLD_SECONDS * 100);
    CHECK(request.scale >= 1 && request.scale <= RenderOptions::MAX_SCALE);
    if (request.scale > 1)
        CHECK(request.kind == OutputKind::GIF || request.format == OutputFormat::PNG);
    CHECK(request.width >= Machine::SIZED_SURFACE_MIN &&
          request.width <= Machine::SIZED_SURFACE_MAX);
    CHECK(request.height >= Machine::SIZED_SURFACE_MIN &&
          request.height <= Machine::SIZED_SURFACE_MAX);
    // Only the classic surface is enlarged.
    if (request.scale > 1)
        CHECK(request.width == Machine::SURFACE_WIDTH && request.height == Machine::SURFACE_HEIGHT);
    CHECK(!request.output.empty());
}

}  // namespace RequestRanges
