#include "driver/start_prompt.h"

#include "base/round_to_int.h"
#include "console/poll_key.h"
#include "console/text_console.h"
#include "machine/pace.h"

namespace StartPrompt {

namespace {

constexpr int16_t PROMPT_ROW = 18;
constexpr int16_t PROMPT_COLUMN = 10;
constexpr int16_t ANIMATION_ROW = 20;
constexpr float LAST_COLUMN = 80.0f;

// Kept for the whole run: a second wait would go on where the first one stopped.
float column = 0.0f;
float phase = 0.0f;

// One step of the sweep: on, or back to column 1 with the phase flipped, which picks the mark of
// the new sweep. The mark of the first sweep after a call begins stays as that call set it.
void advance_column(char& mark) {
    column += 1.0f;
    if (column > LAST_COLUMN) {
        column = 1.0f;
        phase = phase == 0.0f ? 1.0f : 0.0f;
        mark = phase == 0.0f ? ':' : '.';
    }
}

}  // namespace

void wait_for_start(const std::string& save_name) {
    TextConsole::locate(PROMPT_ROW, PROMPT_COLUMN);
    TextConsole::write_line(">>>>>>>>>>>>>>>>Any Key to Plot Picture<<<<<<<<<<<<<<<<<<<<");
    if (!save_name.empty())
        TextConsole::write_line("Press any key while the picture is drawing to initiate save");
    char mark = '.';
    Pace::begin_key_wait();
    for (;;) {
        advance_column(mark);
        TextConsole::locate(ANIMATION_ROW, round_to_int(column));
        TextConsole::write(std::string_view(&mark, 1));
        if (!poll_key().empty()) break;
    }
    Pace::end_key_wait();
}

void reset_animation() {
    column = 0.0f;
    phase = 0.0f;
}

}  // namespace StartPrompt
