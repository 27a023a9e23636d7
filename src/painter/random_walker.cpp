#include "painter/random_walker.h"

#include <type_traits>

#include "console/poll_key.h"
#include "machine/failure_note.h"
#include "machine/keyboard.h"
#include "painter/pcg32.h"
#include "painter/unit_random.h"
#include "screen/indexed_screen.h"

namespace RandomWalker {

namespace {

using IndexedScreen::ClassicSurface;
using IndexedScreen::SizedSurface;

// The walk starts at the centre, (width / 2, height / 2) rounded down: (160, 100) on the classic
// surface.
template <typename Surface>
int32_t centre_x() {
    return Surface::width() / 2;
}

template <typename Surface>
int32_t centre_y() {
    return Surface::height() / 2;
}

// The two sources of the walk's draws, chosen once per painting: each painting loop is compiled
// for one of them, so that no step asks which.
struct ClassicDraws {
    static UnitRandom::StatePair next_pair() { return UnitRandom::next_state_pair(); }
};

struct LongDraws {
    static UnitRandom::StatePair next_pair() { return Pcg32::next_draw_pair(); }
};

// Where the point stands between steps.
struct Walk {
    int32_t x, y;
};

template <typename Surface>
Walk walk_from_centre() {
    return {centre_x<Surface>(), centre_y<Surface>()};
}

// Steps 1 to 4 of a step: two draws, the first for the horizontal axis, the new position, the
// edge rules; `wrapped` is set when the point wrapped. False when the walk left the 16-bit range:
// the step then paints nothing, and its caller reports it. WIDE chooses the edge by selects
// instead of a branch.
template <typename Surface, typename Draws, bool WIDE = false>
inline bool take_step(Walk& walk, int32_t x_multiplier, int32_t y_multiplier, bool& wrapped) {
    const UnitRandom::StatePair draws = Draws::next_pair();
    const int64_t new_x = rounded_sum(walk.x, x_multiplier, step_units(draws.first));
    const int64_t new_y = rounded_sum(walk.y, y_multiplier, step_units(draws.second));
    bool left_16_bits = false;
    if constexpr (WIDE) {
        walk.x = onto_surface_selected(new_x, Surface::width() - 1, wrapped, left_16_bits);
        walk.y = onto_surface_selected(new_y, Surface::height() - 1, wrapped, left_16_bits);
    } else {
        walk.x = onto_surface(new_x, Surface::width() - 1, wrapped, left_16_bits);
        walk.y = onto_surface(new_y, Surface::height() - 1, wrapped, left_16_bits);
    }
    return !left_16_bits;
}

// One more than what the pixel holds, at most 255. The steps draw in graphics mode, which the
// walk checks before each run of them.
template <typename Surface>
inline int16_t next_colour(int16_t x, int16_t y) {
    const auto colour =
        static_cast<int16_t>(IndexedScreen::read_pixel_in_graphics<Surface>(x, y) + 1);
    return colour > 255 ? int16_t{255} : colour;
}

// Positions are kept as 32-bit integers between steps; after the edge rules they are on the
// surface, so they always fit the screen's 16-bit coordinates.
inline int16_t coordinate(int32_t value) {
    return static_cast<int16_t>(value);
}

// The point types: the new position takes one more than it held.
template <typename Surface>
inline void plot_next_colour(const Walk& walk) {
    const int16_t px = coordinate(walk.x), py = coordinate(walk.y);
    IndexedScreen::plot_in_graphics<Surface>(px, py, next_colour<Surface>(px, py));
}

// The steps whose keyboard check only counts down, one after the other, until the next check may
// look at the host's input; false at a step that left the 16-bit range (its check is not made).
// Out of line, with the walk in a local copy, and calling nothing that can fail or wait: the web
// page's stack unwinding instruments only the functions that may sleep, so it leaves these steps
// alone (its build keeps the wasm optimiser from inlining them back: web/web.cmake).
template <typename Step>
[[gnu::noinline]] bool take_quiet_steps(Walk& walk, Step step) {
    Walk here = walk;
    bool in_range = true;
    while (PollKey::next_check_is_quiet()) {
        in_range = step(here);
        if (!in_range) [[unlikely]]
            break;
        PollKey::count_quiet_check();
    }
    walk = here;
    return in_range;
}

// The steps of lines and boxes are inlined into the loop of quiet steps on every compiler, so that
// the walk stays in registers across them: a call would take it through memory each step (GCC
// inlines them anyway; the web page's compiler would not).
#define INLINED_STEP __attribute__((always_inline))

// Paints one `step` and makes one keyboard check after it, over and over, until a key is taken:
// the quiet steps, then one more step and the check that may give the host its turn.
template <typename Step>
inline void walk_until_key(Walk walk, Step step) {
    for (;;) {
        if (!Machine::video.graphics) [[unlikely]]
            IndexedScreen::fail_in_text_mode(SourceSite::current());
        if (!take_quiet_steps(walk, step) || !step(walk)) [[unlikely]]
            walk_overflow(SourceSite::current());
        if (!poll_key().empty()) return;
    }
}

}  // namespace

void walk_overflow(SourceSite where) {
    // The walk ends with the steps the picture holds; the failing step has not polled yet.
    Machine::walk_ended();
    const uint64_t step = Machine::steps_walked() + 1;
    Machine::note_failure("the walk left the 16-bit range (-32768 to 32767) at step %llu",
                          static_cast<unsigned long long>(step));
    raise_failure(OVERFLOW, where);
}

namespace {

template <typename Surface, typename Draws>
void paint_unscaled_point_on() {
    walk_until_key(walk_from_centre<Surface>(), [](Walk& walk) {
        bool wrapped = false;  // a wrapped point is plotted like any other
        if (!take_step<Surface, Draws>(walk, 1, 1, wrapped)) return false;
        plot_next_colour<Surface>(walk);
        return true;
    });
}

// Each loop a function of its own, so that each gets a register allocation of its own: the two
// side by side in one function would share one, fitted to neither.
template <typename Surface, typename Draws, bool WIDE>
[[gnu::noinline]] void walk_scaled_points(int32_t x_multiplier, int32_t y_multiplier) {
    walk_until_key(walk_from_centre<Surface>(), [x_multiplier, y_multiplier](Walk& walk) {
        bool wrapped = false;
        if (!take_step<Surface, Draws, WIDE>(walk, x_multiplier, y_multiplier, wrapped))
            return false;
        plot_next_colour<Surface>(walk);
        return true;
    });
}

// The edge by selects where wide steps leave the surface often: on the classic surface. A larger
// surface is left less often, so that the branch, nearly always right, stays the cheaper.
template <typename Surface, typename Draws>
void paint_scaled_point_on(int16_t x_multiplier, int16_t y_multiplier) {
    if (std::is_same_v<Surface, ClassicSurface> && wide_steps(x_multiplier, y_multiplier))
        walk_scaled_points<Surface, Draws, true>(x_multiplier, y_multiplier);
    else
        walk_scaled_points<Surface, Draws, false>(x_multiplier, y_multiplier);
}

template <typename Surface, typename Draws>
void paint_line_on(int16_t x_multiplier, int16_t y_multiplier) {
    const auto step = [x_multiplier, y_multiplier](Walk& walk) INLINED_STEP {
        const Walk from = walk;
        bool wrapped = false;
        if (!take_step<Surface, Draws>(walk, x_multiplier, y_multiplier, wrapped)) return false;
        // A wrapped step draws nothing, so that no line reaches across the surface; the next
        // line starts from the wrapped position.
        if (!wrapped) {
            const int16_t x = coordinate(walk.x), y = coordinate(walk.y);
            IndexedScreen::draw_line_in_graphics<Surface>(
                coordinate(from.x), coordinate(from.y), x, y,
                static_cast<uint8_t>(next_colour<Surface>(x, y)));
        }
        return true;
    };
    walk_until_key(walk_from_centre<Surface>(), step);
}

// Boxes of a vertical multiplier this large are mostly more than eight rows high (the height
// is up to half the multiplier and one): their outlines are drawn by the loop made for that.
constexpr int32_t TALL_BOX_MULTIPLIER = 24;

template <typename Surface, typename Draws>
void paint_box_on(int16_t x_multiplier, int16_t y_multiplier, int16_t fill) {
    const bool filled = fill == 1;
    const bool tall = y_multiplier >= TALL_BOX_MULTIPLIER || y_multiplier <= -TALL_BOX_MULTIPLIER;
    const auto step = [x_multiplier, y_multiplier, filled, tall](Walk& walk) INLINED_STEP {
        const Walk from = walk;
        bool wrapped = false;
        if (!take_step<Surface, Draws>(walk, x_multiplier, y_multiplier, wrapped)) return false;
        if (!wrapped) {
            const int16_t x1 = coordinate(from.x), y1 = coordinate(from.y);
            const int16_t x2 = coordinate(walk.x), y2 = coordinate(walk.y);
            const auto colour = static_cast<uint8_t>(next_colour<Surface>(x2, y2));
            if (filled)
                IndexedScreen::fill_box_in_graphics<Surface>(x1, y1, x2, y2, colour);
            else if (tall)
                IndexedScreen::draw_box_in_graphics<Surface, true>(x1, y1, x2, y2, colour);
            else
                IndexedScreen::draw_box_in_graphics<Surface>(x1, y1, x2, y2, colour);
        }
        return true;
    };
    walk_until_key(walk_from_centre<Surface>(), step);
}

// The variant that the picture type selects, with the arguments that it takes.
template <typename Surface, typename Draws>
void paint_with(const PlotSettings& settings) {
    switch (settings.picture_type) {
        case PSET_SCALED:
            paint_scaled_point_on<Surface, Draws>(settings.x_multiplier, settings.y_multiplier);
            return;
        case LINES_SCALED:
            paint_line_on<Surface, Draws>(settings.x_multiplier, settings.y_multiplier);
            return;
        case EMPTY_BOXES:
            paint_box_on<Surface, Draws>(settings.x_multiplier, settings.y_multiplier, 0);
            return;
        case FILLED_BOXES:
            paint_box_on<Surface, Draws>(settings.x_multiplier, settings.y_multiplier, 1);
            return;
        default:  // ORIGINAL_PSET; the option parser never leaves another value
            paint_unscaled_point_on<Surface, Draws>();
            return;
    }
}

template <typename Surface>
void paint_on(const PlotSettings& settings) {
    if (settings.generator == WalkGeneratorKind::LONG)
        paint_with<Surface, LongDraws>(settings);
    else
        paint_with<Surface, ClassicDraws>(settings);
}

// The positions of a walk on the classic surface, step by step, as the painter takes them.
template <typename Draws>
void follow_positions(const PlotSettings& settings, uint64_t steps,
                      void (*visit)(int32_t x, int32_t y, void* context), void* context) {
    const bool unscaled = settings.picture_type == ORIGINAL_PSET;
    const int32_t x_multiplier = unscaled ? 1 : settings.x_multiplier;
    const int32_t y_multiplier = unscaled ? 1 : settings.y_multiplier;
    Walk walk = walk_from_centre<ClassicSurface>();
    for (uint64_t step = 0; step < steps; ++step) {
        bool wrapped = false;
        if (!take_step<ClassicSurface, Draws>(walk, x_multiplier, y_multiplier, wrapped))
            walk_overflow(SourceSite::current());
        visit(walk.x, walk.y, context);
    }
}

}  // namespace

void follow_walk(const PlotSettings& settings, uint64_t steps,
                 void (*visit)(int32_t x, int32_t y, void* context), void* context) {
    if (settings.generator == WalkGeneratorKind::LONG)
        follow_positions<LongDraws>(settings, steps, visit, context);
    else
        follow_positions<ClassicDraws>(settings, steps, visit, context);
}

void paint(const PlotSettings& settings) {
    Machine::walk_began();
    // The sized surface is morvik-render's, set up only for a size other than the classic one.
    if (IndexedScreen::sized_surface_in_use())
        paint_on<SizedSurface>(settings);
    else
        paint_on<ClassicSurface>(settings);
    Machine::walk_ended();
}

}  // namespace RandomWalker
