#pragma once
// The studio's settings of morvik from the environment: MORVIK_PALETTE (a palette's name or a
// GIMP palette file, read by the driver, which alone can tell a good one), MORVIK_TONE
// (classic, equalize or stretch), MORVIK_GENERATOR (classic or long) and MORVIK_START (the
// generator's start). A bad value gets one line on standard error and the classic default.
// Read by the hosts that have an environment: morvik's at a terminal and the web page's, whose
// page sets the variables from its form.
#include "base/studio_settings.h"

namespace StudioEnvironment {

StudioSettings from_environment();

}  // namespace StudioEnvironment
