#pragma once
// The picture in the terminal, where no window can be opened: the graphics surface drawn through
// its current palette, as an image where the terminal takes images (kitty and iTerm2 through
// libchafa; sixels through an encoder of its own, from the surface's indices and its palette as
// they are) and as coloured character cells (libchafa) otherwise, fitted to the terminal with the
// 4:3 shape of the surface on a VGA monitor, centred, the rest of the screen black. It only reads
// Machine::video and makes the bytes of its frames; the host hands it what the terminal told and
// the terminal sends them.
#include <cstdint>
#include <string>

#include "base/terminal_size.h"

namespace TerminalPicture {

// How the picture is sent.
enum class Protocol : uint8_t { KITTY, ITERM2, SIXEL, CELLS_TRUECOLOR, CELLS_256 };

// MORVIK_TERMINAL_GRAPHICS: a protocol forced, or the choice left to the terminal.
enum class Choice : uint8_t { FROM_TERMINAL, KITTY, ITERM2, SIXEL, CELLS };

// What the environment tells about the terminal.
struct Environment {
    bool multiplexer = false;  // inside tmux or screen
    bool truecolor = false;    // COLORTERM says truecolor or 24bit
    bool kitty = false;        // chafa's terminal database: kitty's images
    bool iterm2 = false;       // chafa's terminal database: iTerm2's images
};

// Where the picture goes: its cells (top and left count from 1), and the pixels of one of its
// cells in the image sent (pixel protocols; 0 for character cells).
struct Layout {
    int top = 1;
    int left = 1;
    int columns = 0;
    int rows = 0;
    int cell_width = 0;
    int cell_height = 0;
    bool operator==(const Layout&) const = default;
};

// What the terminal answered at start (the host asks it).
struct Answers {
    bool sixel = false;        // its answer to the device attributes query listed sixel graphics
    int colour_registers = 0;  // the sixel colour registers it offers (0: it did not tell)
};

// What the variables say (the host reads them): TMUX, STY and TERM for the multiplexer,
// COLORTERM for 24-bit colour, and the whole environment (NAME=value strings, null-ended) for
// the images that chafa's terminal database knows the terminal by.
bool inside_multiplexer(const char* tmux, const char* sty, const char* term);
bool says_truecolor(const char* colorterm);
void look_up_images(char** variables, Environment& found);

// A forced protocol wins; inside tmux or screen character cells; else kitty or iTerm2 where the
// terminal database names them, sixels where the terminal listed them and its pixel size is
// known, else character cells in 24-bit colour where COLORTERM says so, 256 colours otherwise.
Protocol choose_protocol(Choice choice, const Environment& environment, bool sixel_listed,
                         bool pixel_size_known);

bool is_pixel_protocol(Protocol protocol);

// The largest 4:3 picture that fits (a pixel image leaves the bottom row free, so that the
// cursor the terminal moves below it never scrolls the screen), centred. Without a pixel size a
// cell is taken as twice as tall as wide.
Layout fit_picture(const TerminalSize& size, Protocol protocol);

// The time from one frame to the next: at most 30 frames a second in character cells and sixels,
// 10 with kitty's and iTerm2's images, and fewer where encoding one took long.
int64_t frame_interval_ns(Protocol protocol, int64_t encoding_ns);

// Opens the picture for a terminal of this size on standard output.
void open(Choice choice, const Environment& environment, const Answers& answers,
          const TerminalSize& size);
bool is_open();
Protocol protocol();
// The next frame, when the picture changed and its pace allows one (ask only when the terminal
// has taken the previous one): its bytes, which the caller may append to, else nullptr.
// text_rows: bit r - 1 set for every terminal row r that holds console text over the picture (a
// failure report); those rows are left alone. screen_clears: a count that changes when the
// screen was cleared under the picture (after a stop), which then is drawn again whole.
std::string* next_frame(const TerminalSize& size, uint32_t text_rows, uint32_t screen_clears);
// Closes the picture: the bytes that erase it (and kitty's images) from a screen of screen_rows,
// leaving the text rows alone.
const std::string& close(int screen_rows, uint32_t text_rows);

// The bytes of one frame of the picture as Machine::video holds it, in the layout, rows with
// text left alone; `full` redraws everything and blanks the rest of the screen. The frame
// compares itself with the one before, so that character cells send only the rows that changed.
void encode_frame(Protocol protocol, const Layout& layout, int screen_rows, uint32_t text_rows,
                  bool full, std::string& out);
// The colour registers a sixel image may use: what the terminal told, at most 256 (0: it did not
// tell, and all 256 are used). A picture with more colours than that has close shades merged.
void set_colour_registers(int registers);
// Lets go of what the frames were made with (chafa's canvases, the rows sent); the next frame
// starts afresh.
void reset_frames();

}  // namespace TerminalPicture
