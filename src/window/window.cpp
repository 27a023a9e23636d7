#include "window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/key_text.h"
#include "base/screen_character.h"
#include "machine/keyboard.h"
#include "machine/text_cells.h"
#include "machine/video.h"
#include "window/window_x11.h"

namespace Window {

namespace {

constexpr int DEFAULT_WIDTH = 960;  // 320 x 200 shown with the 4:3 shape of the screens it had
constexpr int DEFAULT_HEIGHT = 720;

// The text screen in pixels: 80 x 25 glyphs of 8 x 16, the 640 x 400 that a VGA monitor showed
// with the same 4:3 shape as the surface.
constexpr int TEXT_WIDTH = Machine::TEXT_COLUMNS * ConsoleFont::GLYPH_WIDTH;
constexpr int TEXT_HEIGHT = Machine::TEXT_ROWS * ConsoleFont::GLYPH_HEIGHT;
// Light gray on black, as a VGA text screen shows its text by default.
constexpr uint8_t TEXT_GRAY = 0xAA;

// A close request reaches the painter as this keystroke (Escape): any key ends a polling loop.
constexpr KeyText CLOSE_REQUEST_KEY = character_key(KEY_ESCAPE);

// How frames reach the window: a plain selection made when the window opens.
enum class Presentation : uint8_t {
    TEXTURE,  // a hardware renderer scales a 320 x 200 streaming texture
    SURFACE,  // no hardware: the picture is scaled straight into the window's own pixels
};

// What the window shows: the surface alone, or the text screen's pixels (the text screen, or the
// surface with the console's text over it).
enum class Layer : uint8_t { PICTURE, TEXT };

// An image to scale into the window: indices through the palette's colours, or pixel values.
struct Source {
    int width;
    int height;
    const uint8_t* indices;  // nullptr: pixels
    const uint32_t* pixels;
};

// What a frame shows, as the painter's thread left the machine when it handed the frame over:
// the presenter's thread draws from this copy alone, never from the machine, which goes on
// changing meanwhile.
struct Shown {
    uint8_t pixels[Machine::SURFACE_HEIGHT * Machine::SURFACE_WIDTH];
    uint8_t palette[256][3];
    uint32_t palette_changes;
    bool graphics;
    char text[Machine::TEXT_ROWS][Machine::TEXT_COLUMNS];
    Machine::TextOverPicture over;
    const ConsoleFont::Glyphs* font;  // nullptr: no font, the text stays black
};

void copy_machine_into(Shown& shown, const ConsoleFont::Glyphs* glyphs) {
    std::memcpy(shown.pixels, Machine::video.pixels, sizeof shown.pixels);
    std::memcpy(shown.palette, Machine::video.palette, sizeof shown.palette);
    shown.palette_changes = Machine::video.palette_changes;
    shown.graphics = Machine::video.graphics;
    std::memcpy(shown.text, Machine::text.cells, sizeof shown.text);
    shown.over = Machine::text_over_picture;
    shown.font = glyphs;
}

struct View {
    SDL_Window* window = nullptr;
    Presentation presentation = Presentation::TEXTURE;
    SDL_Renderer* renderer = nullptr;     // TEXTURE only
    SDL_Texture* texture = nullptr;       // TEXTURE only
    SDL_Texture* text_texture = nullptr;  // TEXTURE only: the text screen's pixels
    SDL_PixelFormat* texture_format = nullptr;
    // The palette as pixel values of the target; rebuilt only when the surface's palette changed
    // (or the target's pixel format did).
    uint32_t colours[256] = {};
    uint32_t palette_seen = 0;
    uint32_t format_seen = SDL_PIXELFORMAT_UNKNOWN;
    bool colours_valid = false;
    // SURFACE: the window surface last drawn into, whose bars are already black, and the source
    // column of every target column of the picture.
    SDL_Surface* surface_seen = nullptr;
    int surface_width = 0;
    int surface_height = 0;
    std::vector<uint16_t> source_columns;
    int source_columns_width = 0;  // the source width the columns were made for
    // SURFACE: the indices last drawn into the window's pixels, so that only the rows that changed
    // are drawn and sent; a whole frame when drawn_valid is false.
    uint8_t drawn[Machine::SURFACE_HEIGHT * Machine::SURFACE_WIDTH] = {};
    bool drawn_valid = false;
    bool send_whole = true;  // the window lost what it showed (exposed, new pixels)
    Layer layer_drawn = Layer::PICTURE;
    // The text screen's pixels in the target's format, and the characters they show (the rows
    // drawn again are those that changed); text_valid is false when they must all be drawn.
    std::vector<uint32_t> text_pixels;
    char text_drawn[Machine::TEXT_ROWS][Machine::TEXT_COLUMNS] = {};
    bool text_valid = false;
    const ConsoleFont::Glyphs* font_drawn = nullptr;  // the font the text pixels were drawn with
};

// Kept apart from the view: the font outlives a window that is made again. The painter's
// thread's, handed over with each frame.
const ConsoleFont::Glyphs* font = nullptr;

// The presenter's thread's own: the window, and the frame it draws. Like the mailbox and the
// thread below, made once and never destroyed, so that an exit while the thread still runs
// frees nothing under it.
View& view = *new View;
Shown& shown = *new Shown;

// Between the two threads. The painter's thread hands over its newest frame (replacing one the
// presenter has not taken yet, so that it never waits for a frame to be drawn), a new title, a
// font; the presenter's thread hands back the keys of the window and how its opening went.
struct Mailbox {
    std::mutex lock;
    std::condition_variable changed;  // a frame, a title, the end or the opening's outcome
    Shown latest;
    bool fresh = false;  // `latest` not yet taken
    std::string title;
    bool title_fresh = false;
    std::vector<KeyText> keys;
    bool stopping = false;
    enum class Opening : uint8_t { PENDING, OPENED, FAILED } opening = Opening::PENDING;
    uint64_t frames_drawn = 0;
};
Mailbox& mailbox = *new Mailbox;
std::thread& presenter = *new std::thread;
bool window_open = false;  // the painter's thread's view of it

void rebuild_colours(const SDL_PixelFormat* format) {
    const auto& palette = shown.palette;
    for (int k = 0; k < 256; ++k) {
        view.colours[k] = SDL_MapRGB(format, Machine::shown_component(palette[k][0]),
                                     Machine::shown_component(palette[k][1]),
                                     Machine::shown_component(palette[k][2]));
    }
    view.palette_seen = shown.palette_changes;
    view.format_seen = format->format;
    view.colours_valid = true;
}

// True when the colours were rebuilt, so that every pixel must be drawn again.
bool update_colours(const SDL_PixelFormat* format) {
    if (view.colours_valid && view.palette_seen == shown.palette_changes &&
        view.format_seen == format->format)
        return false;
    rebuild_colours(format);
    return true;
}

// Drivers that draw into memory only would make a window nobody sees: stay headless instead.
bool driver_is_visible(const char* driver) {
    return driver != nullptr && SDL_strcasecmp(driver, "offscreen") != 0 &&
           SDL_strcasecmp(driver, "dummy") != 0;
}

// An OpenGL renderer that runs on a software rasteriser scales on the CPU with several threads
// and costs the painter more than scaling into the window's pixels ourselves.
bool renders_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_ACCELERATED) == 0) return true;
    if (SDL_strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return true;
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME));
    return name == nullptr || SDL_strstr(name, "llvmpipe") != nullptr ||
           SDL_strstr(name, "softpipe") != nullptr || SDL_strstr(name, "Software") != nullptr ||
           SDL_strstr(name, "swrast") != nullptr;
}

void drop_renderer() {
    if (view.texture_format != nullptr) SDL_FreeFormat(view.texture_format);
    if (view.text_texture != nullptr) SDL_DestroyTexture(view.text_texture);
    if (view.texture != nullptr) SDL_DestroyTexture(view.texture);
    if (view.renderer != nullptr) SDL_DestroyRenderer(view.renderer);
    view.texture_format = nullptr;
    view.text_texture = nullptr;
    view.texture = nullptr;
    view.renderer = nullptr;
}

void destroy_view() {
    drop_renderer();
    if (view.window != nullptr) SDL_DestroyWindow(view.window);
    view = View{};
}

bool create_window(uint32_t graphics_flags) {
    view.window = SDL_CreateWindow(
        "MORVIK", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, DEFAULT_WIDTH, DEFAULT_HEIGHT,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN | graphics_flags);
    return view.window != nullptr;
}

bool create_texture() {
    view.texture =
        SDL_CreateTexture(view.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          Machine::SURFACE_WIDTH, Machine::SURFACE_HEIGHT);
    view.text_texture = SDL_CreateTexture(view.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, TEXT_WIDTH, TEXT_HEIGHT);
    view.texture_format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    if (view.texture == nullptr || view.text_texture == nullptr || view.texture_format == nullptr)
        return false;
    SDL_SetTextureScaleMode(view.texture, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(view.text_texture, SDL_ScaleModeNearest);
    view.presentation = Presentation::TEXTURE;
    return true;
}

// The window's own pixels, written directly and sent without a renderer in between (shared
// memory on X11). Only 32-bit pixels are written this way.
bool use_window_surface() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* pixels = SDL_GetWindowSurface(view.window);
    if (pixels == nullptr || pixels->format->BytesPerPixel != 4) return false;
    view.presentation = Presentation::SURFACE;
    return true;
}

// OpenGL runs on graphics hardware only where the kernel offers a device for it (a DRM node, or
// NVIDIA's own); without one it can only be a software rasteriser, and making an OpenGL window
// and renderer merely to find that out costs most of the window's start (about 90 ms).
bool graphics_device_present() {
    return access("/dev/dri", F_OK) == 0 || access("/dev/nvidia0", F_OK) == 0;
}

// Creates the window and the means to draw into it; false (and nothing left behind) when that
// cannot be done. No vsync flag anywhere: presenting must never hold the painter for a frame.
bool create_view() {
    // A renderer that the user named (SDL's SDL_RENDER_DRIVER) is taken as it is.
    const bool renderer_named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (renderer_named || graphics_device_present()) {
        // Made for OpenGL from the start, so that trying the OpenGL renderer does not replace the
        // window (a second window would flash up on the desktop).
        if (!create_window(SDL_WINDOW_OPENGL) && !create_window(0)) return false;
        view.renderer = SDL_CreateRenderer(view.window, -1, SDL_RENDERER_ACCELERATED);
        if (view.renderer != nullptr && (renderer_named || !renders_in_software(view.renderer)) &&
            create_texture())
            return true;
        drop_renderer();
    } else if (!create_window(0)) {
        return false;
    }
    if (use_window_surface()) return true;
    view.renderer = SDL_CreateRenderer(view.window, -1, SDL_RENDERER_SOFTWARE);
    if (view.renderer != nullptr && create_texture()) return true;
    destroy_view();
    return false;
}

// The largest 4:3 rectangle that fits the output, centred; the rest stays black.
SDL_Rect picture_rect(int output_width, int output_height) {
    SDL_Rect rect{0, 0, output_width, output_height};
    if (static_cast<int64_t>(output_width) * 3 > static_cast<int64_t>(output_height) * 4) {
        rect.w = static_cast<int>((static_cast<int64_t>(output_height) * 4 + 1) / 3);
        rect.x = (output_width - rect.w) / 2;
    } else {
        rect.h = static_cast<int>((static_cast<int64_t>(output_width) * 3 + 2) / 4);
        rect.y = (output_height - rect.h) / 2;
    }
    return rect;
}

// The source row or column that the centre of target cell i of n falls in.
int source_cell(int i, int n, int source_n) {
    return static_cast<int>((static_cast<int64_t>(2 * i + 1) * source_n) / (2 * int64_t{n}));
}

// The text screen's pixels for one text row: the glyphs of its characters, light gray on black.
void draw_text_row(int row, const char* characters, uint32_t gray, uint32_t black) {
    uint32_t* out = view.text_pixels.data() +
                    static_cast<ptrdiff_t>(row) * ConsoleFont::GLYPH_HEIGHT * TEXT_WIDTH;
    for (int glyph_row = 0; glyph_row < ConsoleFont::GLYPH_HEIGHT; ++glyph_row) {
        for (int column = 0; column < Machine::TEXT_COLUMNS; ++column) {
            const auto glyph = static_cast<unsigned char>(screen_character(characters[column]));
            const uint8_t bits = shown.font != nullptr ? shown.font->rows[glyph][glyph_row] : 0;
            for (int bit = 0; bit < ConsoleFont::GLYPH_WIDTH; ++bit)
                *out++ = (bits & (0x80u >> bit)) != 0 ? gray : black;
        }
    }
}

// Brings the text screen's pixels up to date in the target's pixel format and tells the band of
// pixel rows that changed (first > last: none). On the graphics screen they are the surface, each
// pixel doubled, with the rows of console text over it; that stands only while a failure report
// waits for its key, so it is drawn whole every frame.
void draw_text_pixels(const SDL_PixelFormat* format, int& first, int& last) {
    const Machine::TextOverPicture& over = shown.over;
    view.text_pixels.resize(static_cast<size_t>(TEXT_WIDTH) * TEXT_HEIGHT);
    const uint32_t gray = SDL_MapRGB(format, TEXT_GRAY, TEXT_GRAY, TEXT_GRAY);
    const uint32_t black = SDL_MapRGB(format, 0, 0, 0);
    if (shown.graphics) {
        update_colours(format);
        uint32_t* out = view.text_pixels.data();
        for (int y = 0; y < TEXT_HEIGHT; ++y) {
            const uint8_t* source = shown.pixels + (y / 2) * Machine::SURFACE_WIDTH;
            for (int x = 0; x < TEXT_WIDTH; ++x) *out++ = view.colours[source[x / 2]];
        }
        for (int row = 0; row < Machine::TEXT_ROWS; ++row)
            if ((over.rows >> row & 1u) != 0) draw_text_row(row, over.cells[row], gray, black);
        first = 0;
        last = TEXT_HEIGHT - 1;
        view.text_valid = false;
        return;
    }
    first = TEXT_HEIGHT;
    last = -1;
    for (int row = 0; row < Machine::TEXT_ROWS; ++row) {
        const char* characters = shown.text[row];
        if (view.text_valid &&
            std::memcmp(view.text_drawn[row], characters, Machine::TEXT_COLUMNS) == 0)
            continue;
        std::memcpy(view.text_drawn[row], characters, Machine::TEXT_COLUMNS);
        draw_text_row(row, characters, gray, black);
        first = std::min(first, row * ConsoleFont::GLYPH_HEIGHT);
        last = (row + 1) * ConsoleFont::GLYPH_HEIGHT - 1;
    }
    view.text_valid = true;
}

void fill_picture_texture() {
    update_colours(view.texture_format);
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(view.texture, nullptr, &locked, &pitch) != 0) return;
    const uint8_t* source = shown.pixels;
    auto* row_start = static_cast<unsigned char*>(locked);
    for (int y = 0; y < Machine::SURFACE_HEIGHT; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(row_start + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < Machine::SURFACE_WIDTH; ++x) row[x] = view.colours[source[x]];
        source += Machine::SURFACE_WIDTH;
    }
    SDL_UnlockTexture(view.texture);
}

void fill_text_texture() {
    int first = 0;
    int last = 0;
    draw_text_pixels(view.texture_format, first, last);
    if (first > last) return;
    const SDL_Rect band{0, first, TEXT_WIDTH, last - first + 1};
    SDL_UpdateTexture(view.text_texture, &band,
                      view.text_pixels.data() + static_cast<ptrdiff_t>(first) * TEXT_WIDTH,
                      TEXT_WIDTH * 4);
}

void draw_texture_frame(Layer layer) {
    if (layer == Layer::PICTURE)
        fill_picture_texture();
    else
        fill_text_texture();
    int output_width = 0;
    int output_height = 0;
    if (SDL_GetRendererOutputSize(view.renderer, &output_width, &output_height) != 0) return;
    const SDL_Rect target = picture_rect(output_width, output_height);
    SDL_SetRenderDrawColor(view.renderer, 0, 0, 0, 255);
    SDL_RenderClear(view.renderer);
    SDL_RenderCopy(view.renderer, layer == Layer::PICTURE ? view.texture : view.text_texture,
                   nullptr, &target);
    SDL_RenderPresent(view.renderer);
}

// Nearest-neighbour scaling of the source rows first..last into the window's pixels: each source
// row is converted once and copied for the further target rows that show it. Returns the band of
// the window that was drawn.
SDL_Rect scale_into(SDL_Surface* pixels, const SDL_Rect& target, const Source& image, int first,
                    int last) {
    if (static_cast<int>(view.source_columns.size()) != target.w ||
        view.source_columns_width != image.width) {
        view.source_columns.resize(static_cast<size_t>(target.w));
        view.source_columns_width = image.width;
        for (int i = 0; i < target.w; ++i)
            view.source_columns[static_cast<size_t>(i)] =
                static_cast<uint16_t>(source_cell(i, target.w, image.width));
    }
    auto* first_row = static_cast<unsigned char*>(pixels->pixels) +
                      static_cast<ptrdiff_t>(target.y) * pixels->pitch +
                      static_cast<ptrdiff_t>(target.x) * 4;
    const uint16_t* columns = view.source_columns.data();
    const size_t row_bytes = static_cast<size_t>(target.w) * 4;
    SDL_Rect band{target.x, target.y, target.w, 0};
    int previous_source_row = -1;
    uint32_t* previous_row = nullptr;
    for (int y = 0; y < target.h; ++y) {
        const int source_row = source_cell(y, target.h, image.height);
        if (source_row < first) continue;
        if (source_row > last) break;
        auto* row =
            reinterpret_cast<uint32_t*>(first_row + static_cast<ptrdiff_t>(y) * pixels->pitch);
        if (source_row == previous_source_row) {
            std::memcpy(row, previous_row, row_bytes);
        } else if (image.indices != nullptr) {
            const uint8_t* source = image.indices + source_row * image.width;
            for (int x = 0; x < target.w; ++x) row[x] = view.colours[source[columns[x]]];
        } else {
            const uint32_t* source = image.pixels + source_row * image.width;
            for (int x = 0; x < target.w; ++x) row[x] = source[columns[x]];
        }
        if (band.h == 0) band.y = target.y + y;
        band.h = target.y + y - band.y + 1;
        previous_source_row = source_row;
        previous_row = row;
    }
    return band;
}

// The first and last source rows that differ from what the window shows; first > last when
// nothing changed.
void changed_rows(int& first, int& last) {
    constexpr int W = Machine::SURFACE_WIDTH;
    const uint8_t* now = shown.pixels;
    first = 0;
    last = Machine::SURFACE_HEIGHT - 1;
    if (!view.drawn_valid) return;
    while (first <= last && std::memcmp(now + first * W, view.drawn + first * W, W) == 0) ++first;
    while (last >= first && std::memcmp(now + last * W, view.drawn + last * W, W) == 0) --last;
}

// The window's pixels, locked for drawing; black all over and to be drawn whole when they are new
// (the window surface is replaced when the window changes size). nullptr when they cannot be
// drawn into.
SDL_Surface* begin_surface_frame() {
    SDL_Surface* pixels = SDL_GetWindowSurface(view.window);
    if (pixels == nullptr || pixels->format->BytesPerPixel != 4) return nullptr;
    if (update_colours(pixels->format)) {
        view.drawn_valid = false;
        view.text_valid = false;
    }
    if (SDL_MUSTLOCK(pixels) && SDL_LockSurface(pixels) != 0) return nullptr;
    if (pixels != view.surface_seen || pixels->w != view.surface_width ||
        pixels->h != view.surface_height) {
        SDL_FillRect(pixels, nullptr, SDL_MapRGB(pixels->format, 0, 0, 0));
        view.surface_seen = pixels;
        view.surface_width = pixels->w;
        view.surface_height = pixels->h;
        view.drawn_valid = false;
        view.text_valid = false;
        view.send_whole = true;
    }
    return pixels;
}

void end_surface_frame(SDL_Surface* pixels, const SDL_Rect& band) {
    if (SDL_MUSTLOCK(pixels)) SDL_UnlockSurface(pixels);
    if (view.send_whole) {
        SDL_UpdateWindowSurface(view.window);
        view.send_whole = false;
    } else if (band.h > 0) {
        SDL_UpdateWindowSurfaceRects(view.window, &band, 1);
    }
}

void draw_surface_picture() {
    SDL_Surface* pixels = begin_surface_frame();
    if (pixels == nullptr) return;
    int first = 0;
    int last = 0;
    changed_rows(first, last);
    const SDL_Rect target = picture_rect(pixels->w, pixels->h);
    SDL_Rect band{0, 0, 0, 0};
    if (first <= last && target.w > 0 && target.h > 0) {
        const Source image{Machine::SURFACE_WIDTH, Machine::SURFACE_HEIGHT, shown.pixels, nullptr};
        band = scale_into(pixels, target, image, first, last);
        constexpr int W = Machine::SURFACE_WIDTH;
        std::memcpy(view.drawn + first * W, shown.pixels + first * W,
                    static_cast<size_t>(last - first + 1) * W);
    }
    view.drawn_valid = true;
    end_surface_frame(pixels, band);
}

void draw_surface_text() {
    SDL_Surface* pixels = begin_surface_frame();
    if (pixels == nullptr) return;
    int first = 0;
    int last = 0;
    draw_text_pixels(pixels->format, first, last);
    const SDL_Rect target = picture_rect(pixels->w, pixels->h);
    SDL_Rect band{0, 0, 0, 0};
    if (first <= last && target.w > 0 && target.h > 0) {
        const Source image{TEXT_WIDTH, TEXT_HEIGHT, nullptr, view.text_pixels.data()};
        band = scale_into(pixels, target, image, first, last);
    }
    end_surface_frame(pixels, band);
}

// A letter as the keyboard gives it: a control code with Ctrl, upper case with Shift or Caps Lock.
KeyText letter_key(SDL_Keycode sym, uint16_t modifiers) {
    const auto lower = static_cast<unsigned char>(sym);
    if ((modifiers & KMOD_CTRL) != 0)
        return character_key(static_cast<unsigned char>(lower & CONTROL_CODE_BITS));
    const bool shifted = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
    return character_key(shifted ? static_cast<unsigned char>(lower - 'a' + 'A') : lower);
}

// The key text of a key press: its character, NUL and its scan code for an extended key, or an
// empty text for keys that give neither (modifiers, lock keys and the like are no keystrokes).
KeyText key_text(const SDL_Keysym& key) {
    const SDL_Keycode sym = key.sym;
    if (sym >= SDLK_a && sym <= SDLK_z) return letter_key(sym, key.mod);
    // Printable ASCII keys carry their character as their key code.
    if (sym >= ' ' && sym <= '~') return character_key(static_cast<unsigned char>(sym));
    if (sym >= SDLK_F1 && sym <= SDLK_F10)
        return extended_key(static_cast<unsigned char>(SCAN_F1 + (sym - SDLK_F1)));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return character_key(static_cast<unsigned char>('1' + (sym - SDLK_KP_1)));
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return character_key(KEY_ENTER);
        case SDLK_ESCAPE:
            return character_key(KEY_ESCAPE);
        case SDLK_BACKSPACE:
            return character_key(KEY_BACKSPACE);
        case SDLK_TAB:
            return character_key(KEY_TAB);
        case SDLK_KP_0:
            return character_key('0');
        case SDLK_KP_PERIOD:
            return character_key('.');
        case SDLK_KP_DIVIDE:
            return character_key('/');
        case SDLK_KP_MULTIPLY:
            return character_key('*');
        case SDLK_KP_MINUS:
            return character_key('-');
        case SDLK_KP_PLUS:
            return character_key('+');
        case SDLK_UP:
            return extended_key(SCAN_UP);
        case SDLK_DOWN:
            return extended_key(SCAN_DOWN);
        case SDLK_LEFT:
            return extended_key(SCAN_LEFT);
        case SDLK_RIGHT:
            return extended_key(SCAN_RIGHT);
        case SDLK_HOME:
            return extended_key(SCAN_HOME);
        case SDLK_END:
            return extended_key(SCAN_END);
        case SDLK_PAGEUP:
            return extended_key(SCAN_PAGE_UP);
        case SDLK_PAGEDOWN:
            return extended_key(SCAN_PAGE_DOWN);
        case SDLK_INSERT:
            return extended_key(SCAN_INSERT);
        case SDLK_DELETE:
            return extended_key(SCAN_DELETE);
        case SDLK_F11:
            return extended_key(SCAN_F11);
        case SDLK_F12:
            return extended_key(SCAN_F12);
        default:
            return KeyText{};
    }
}

// The window's events; its keystrokes (and a close request as one) are handed to the painter's
// thread, which pushes them to the machine's keyboard. True when the window lost what it showed.
bool pump_events() {
    std::vector<KeyText> keys;
    bool exposed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_KEYDOWN) {
            const KeyText key = key_text(event.key.keysym);
            if (!key.empty()) keys.push_back(key);
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            view.send_whole = true;
            exposed = true;
        } else if (event.type == SDL_QUIT) {
            // Closing the window ends the painting as a key would (and so saves when asked to).
            keys.push_back(CLOSE_REQUEST_KEY);
        }
    }
    if (!keys.empty()) {
        const std::lock_guard<std::mutex> hold(mailbox.lock);
        mailbox.keys.insert(mailbox.keys.end(), keys.begin(), keys.end());
    }
    return exposed;
}

// Xlib and the OpenGL drivers write their complaints (a refused connection, a missing driver)
// straight to standard error, which is the user's terminal: while the window is being set up,
// standard error goes nowhere. Returns the saved descriptor, or -1.
int silence_standard_error() {
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nothing >= 0) dup2(nothing, STDERR_FILENO);
    if (nothing >= 0) ::close(nothing);
    return saved;
}

void restore_standard_error(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    ::close(saved);
}

// Starts SDL's video and makes the view; false, with SDL shut down again, when it cannot.
bool start_video() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (SDL_WasInit(0) == 0) SDL_Quit();
        return false;
    }
    if (!driver_is_visible(SDL_GetCurrentVideoDriver()) || !create_view()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(0) == 0) SDL_Quit();
        return false;
    }
    WindowX11::make_top_level(view.window);
    SDL_ShowWindow(view.window);
    return true;
}

}  // namespace

bool display_named() {
    return SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr ||
           SDL_getenv("WAYLAND_DISPLAY") != nullptr || SDL_getenv("DISPLAY") != nullptr;
}

namespace {

// On the presenter's thread, which owns the window and makes every call of SDL's.
bool open_on_this_thread() {
    // With no display named, SDL would go on to try drivers that complain on standard error, and
    // the terminal shows the console: only look for a display that the environment names.
    if (!display_named()) return false;
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // The host restores the terminal on signals; SDL must not take SIGINT and SIGTERM from it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // A plain desktop window: the compositor may go on compositing it.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    const int saved_error = silence_standard_error();
    const bool started = start_video();
    restore_standard_error(saved_error);
    if (!started) return false;
    // Keys are taken from key presses; composed text (and an input method) is not needed.
    SDL_StopTextInput();
    return true;
}

void close_on_this_thread() {
    destroy_view();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

// Draws the frame in `shown`.
void draw_frame() {
    // Nobody sees a minimised window: keep only its events going until it comes back.
    if ((SDL_GetWindowFlags(view.window) & SDL_WINDOW_MINIMIZED) != 0) {
        view.send_whole = true;
        return;
    }
    // The text screen is drawn from the font: without one it stays black. Text over the picture
    // needs the font too, else the picture is shown whole.
    const bool text_over = shown.font != nullptr && shown.over.rows != 0;
    const Layer layer = shown.graphics && !text_over ? Layer::PICTURE : Layer::TEXT;
    if (shown.font != view.font_drawn) {
        view.font_drawn = shown.font;
        view.text_valid = false;
    }
    if (layer != view.layer_drawn) {
        view.layer_drawn = layer;
        view.drawn_valid = false;
        view.text_valid = false;
    }
    switch (view.presentation) {
        case Presentation::TEXTURE:
            draw_texture_frame(layer);
            break;
        case Presentation::SURFACE:
            if (layer == Layer::PICTURE)
                draw_surface_picture();
            else
                draw_surface_text();
            break;
    }
}

// The events are looked at with each frame, and this often while none comes (the painter takes
// the keys when it hands over a frame, about as often).
constexpr auto EVENT_PERIOD = std::chrono::milliseconds(16);

// The presenter's thread: opens the window, tells how that went, then draws each frame handed
// over (the newest; one replaced before it was taken is never drawn), sets the titles and pumps
// the events, until the window is closed.
void present_frames() {
    const bool opened = open_on_this_thread();
    {
        const std::lock_guard<std::mutex> hold(mailbox.lock);
        mailbox.opening = opened ? Mailbox::Opening::OPENED : Mailbox::Opening::FAILED;
    }
    mailbox.changed.notify_all();
    if (!opened) return;
    std::string title;
    for (;;) {
        bool draw = pump_events();
        bool retitle = false;
        {
            std::unique_lock<std::mutex> hold(mailbox.lock);
            mailbox.changed.wait_for(hold, EVENT_PERIOD, [] {
                return mailbox.fresh || mailbox.title_fresh || mailbox.stopping;
            });
            if (mailbox.stopping) break;
            if (mailbox.fresh) {
                std::memcpy(&shown, &mailbox.latest, sizeof shown);
                mailbox.fresh = false;
                draw = true;
            }
            if (mailbox.title_fresh) {
                title = mailbox.title;
                mailbox.title_fresh = false;
                retitle = true;
            }
        }
        if (retitle) SDL_SetWindowTitle(view.window, title.c_str());
        if (!draw) continue;
        draw_frame();
        const std::lock_guard<std::mutex> hold(mailbox.lock);
        ++mailbox.frames_drawn;
    }
    close_on_this_thread();
}

// The keys the window delivered since the last look, into the machine's keyboard.
void take_window_keys() {
    std::vector<KeyText> keys;
    {
        const std::lock_guard<std::mutex> hold(mailbox.lock);
        keys.swap(mailbox.keys);
    }
    for (const KeyText& key : keys) Machine::push_key(key);
}

}  // namespace

bool open() {
    if (window_open) return true;
    if (!display_named()) return false;
    {
        const std::lock_guard<std::mutex> hold(mailbox.lock);
        mailbox.fresh = false;
        mailbox.title_fresh = false;
        mailbox.keys.clear();
        mailbox.stopping = false;
        mailbox.opening = Mailbox::Opening::PENDING;
    }
    // The thread starts with every signal held back, so that signals reach the painter's
    // thread, whose handlers restore the terminal. Without a thread there is no window.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        presenter = std::thread(present_frames);
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!presenter.joinable()) return false;
    std::unique_lock<std::mutex> hold(mailbox.lock);
    mailbox.changed.wait(hold, [] { return mailbox.opening != Mailbox::Opening::PENDING; });
    window_open = mailbox.opening == Mailbox::Opening::OPENED;
    hold.unlock();
    if (!window_open) presenter.join();
    return window_open;
}

void close() {
    if (!window_open) return;
    {
        const std::lock_guard<std::mutex> hold(mailbox.lock);
        mailbox.stopping = true;
    }
    mailbox.changed.notify_all();
    presenter.join();
    window_open = false;
}

bool is_open() {
    return window_open;
}

void set_font(const ConsoleFont::Glyphs* glyphs) {
    font = glyphs;
}

void set_title(const char* title) {
    if (!window_open) return;
    {
        const std::lock_guard<std::mutex> hold(mailbox.lock);
        mailbox.title = title;
        mailbox.title_fresh = true;
    }
    mailbox.changed.notify_all();
}

void present_frame() {
    if (!window_open) return;
    {
        const std::lock_guard<std::mutex> hold(mailbox.lock);
        copy_machine_into(mailbox.latest, font);
        mailbox.fresh = true;
    }
    mailbox.changed.notify_all();
    take_window_keys();
}

uint64_t frames_drawn() {
    const std::lock_guard<std::mutex> hold(mailbox.lock);
    return mailbox.frames_drawn;
}

}  // namespace Window
