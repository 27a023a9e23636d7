#pragma once
// Test helper: paints exactly `steps` steps of a picture type on a cleared surface, from the
// generator as it stands, through the scripted key source (the key comes at the last step's poll).
#include <gtest/gtest.h>

#include <cstdint>

#include "base/plot_settings.h"
#include "console/poll_key.h"
#include "host_headless/scripted_keys.h"
#include "painter/random_walker.h"
#include "screen/indexed_screen.h"

inline void paint_steps(int type, int x_multiplier, int y_multiplier, uint64_t steps) {
    IndexedScreen::set_graphics_mode();
    ScriptedKeys::reset();
    ScriptedKeys::key_after(steps);
    PlotSettings settings;
    settings.picture_type = static_cast<int16_t>(type);
    settings.x_multiplier = static_cast<int16_t>(x_multiplier);
    settings.y_multiplier = static_cast<int16_t>(y_multiplier);
    RandomWalker::paint(settings);
    EXPECT_EQ(ScriptedKeys::polls_made(), steps);
}
