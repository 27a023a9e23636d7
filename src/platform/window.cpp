#include "platform/window.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "console/poll_key.h"
#include "screen/indexed_screen.h"

namespace Window {

namespace {

constexpr int DEFAULT_WIDTH = 960;  // 320 x 200 shown with the 4:3 shape of the screens it had
constexpr int DEFAULT_HEIGHT = 720;

// A close request reaches the painter as this keystroke (Escape): any key ends a polling loop.
constexpr KeyText CLOSE_REQUEST_KEY{1, {27, 0}};

struct View {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The palette as texture pixels; rebuilt only when the surface's palette changed.
    uint32_t colours[256] = {};
    uint32_t palette_seen = 0;
    bool colours_valid = false;
};

View view;

// A 6-bit component as 8 bits, rounded: 63 is 255, 32 is 130.
uint32_t eight_bit(uint8_t component) {
    return (static_cast<uint32_t>(component) * 255u + 31u) / 63u;
}

void rebuild_colours() {
    const auto& palette = IndexedScreen::surface.palette;
    for (int k = 0; k < 256; ++k) {
        view.colours[k] = 0xFF000000u | eight_bit(palette[k][0]) << 16 |
                          eight_bit(palette[k][1]) << 8 | eight_bit(palette[k][2]);
    }
    view.palette_seen = IndexedScreen::surface.palette_changes;
    view.colours_valid = true;
}

// Drivers that draw into memory only would make a window nobody sees: stay headless instead.
bool driver_is_visible(const char* driver) {
    return driver != nullptr && SDL_strcasecmp(driver, "offscreen") != 0 &&
           SDL_strcasecmp(driver, "dummy") != 0;
}

void destroy_view() {
    if (view.texture != nullptr) SDL_DestroyTexture(view.texture);
    if (view.renderer != nullptr) SDL_DestroyRenderer(view.renderer);
    if (view.window != nullptr) SDL_DestroyWindow(view.window);
    view = View{};
}

// Creates the window, its renderer and the streaming texture; false (and nothing left behind)
// when any of them cannot be made.
bool create_view() {
    view.window =
        SDL_CreateWindow("MORVIK", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, DEFAULT_WIDTH,
                         DEFAULT_HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (view.window == nullptr) return false;
    // No vsync flag: presenting must never hold the painter back for a frame.
    view.renderer = SDL_CreateRenderer(view.window, -1, 0);
    if (view.renderer == nullptr)
        view.renderer = SDL_CreateRenderer(view.window, -1, SDL_RENDERER_SOFTWARE);
    if (view.renderer == nullptr) {
        destroy_view();
        return false;
    }
    view.texture =
        SDL_CreateTexture(view.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          IndexedScreen::SURFACE_WIDTH, IndexedScreen::SURFACE_HEIGHT);
    if (view.texture == nullptr) {
        destroy_view();
        return false;
    }
    SDL_SetTextureScaleMode(view.texture, SDL_ScaleModeNearest);
    return true;
}

void fill_texture() {
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(view.texture, nullptr, &locked, &pitch) != 0) return;
    const uint8_t* source = IndexedScreen::surface.pixels;
    auto* row_start = static_cast<unsigned char*>(locked);
    for (int y = 0; y < IndexedScreen::SURFACE_HEIGHT; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(row_start + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < IndexedScreen::SURFACE_WIDTH; ++x) row[x] = view.colours[source[x]];
        source += IndexedScreen::SURFACE_WIDTH;
    }
    SDL_UnlockTexture(view.texture);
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

void draw_frame() {
    if (!view.colours_valid || view.palette_seen != IndexedScreen::surface.palette_changes)
        rebuild_colours();
    fill_texture();
    int output_width = 0;
    int output_height = 0;
    if (SDL_GetRendererOutputSize(view.renderer, &output_width, &output_height) != 0) return;
    const SDL_Rect target = picture_rect(output_width, output_height);
    SDL_SetRenderDrawColor(view.renderer, 0, 0, 0, 255);
    SDL_RenderClear(view.renderer);
    SDL_RenderCopy(view.renderer, view.texture, nullptr, &target);
    SDL_RenderPresent(view.renderer);
}

KeyText character_key(unsigned char ch) {
    return KeyText{1, {ch, 0}};
}
KeyText extended_key(unsigned char scan_code) {
    return KeyText{2, {0, scan_code}};
}

// A letter as the keyboard gives it: a control code with Ctrl, upper case with Shift or Caps Lock.
KeyText letter_key(SDL_Keycode sym, uint16_t modifiers) {
    const auto lower = static_cast<unsigned char>(sym);
    if ((modifiers & KMOD_CTRL) != 0)
        return character_key(static_cast<unsigned char>(lower & 0x1F));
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
        return extended_key(static_cast<unsigned char>(59 + (sym - SDLK_F1)));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return character_key(static_cast<unsigned char>('1' + (sym - SDLK_KP_1)));
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return character_key(13);
        case SDLK_ESCAPE:
            return character_key(27);
        case SDLK_BACKSPACE:
            return character_key(8);
        case SDLK_TAB:
            return character_key(9);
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
            return extended_key(72);
        case SDLK_DOWN:
            return extended_key(80);
        case SDLK_LEFT:
            return extended_key(75);
        case SDLK_RIGHT:
            return extended_key(77);
        case SDLK_HOME:
            return extended_key(71);
        case SDLK_END:
            return extended_key(79);
        case SDLK_PAGEUP:
            return extended_key(73);
        case SDLK_PAGEDOWN:
            return extended_key(81);
        case SDLK_INSERT:
            return extended_key(82);
        case SDLK_DELETE:
            return extended_key(83);
        case SDLK_F11:
            return extended_key(133);
        case SDLK_F12:
            return extended_key(134);
        default:
            return KeyText{};
    }
}

void pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_KEYDOWN) {
            const KeyText key = key_text(event.key.keysym);
            if (!key.empty()) PollKey::push_key(key);
        } else if (event.type == SDL_QUIT) {
            // Closing the window ends the painting as a key would (and so saves when asked to).
            PollKey::push_key(CLOSE_REQUEST_KEY);
        }
    }
}

}  // namespace

bool open() {
    if (view.window != nullptr) return true;
    // The host restores the terminal on signals; SDL must not take SIGINT and SIGTERM from it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (!driver_is_visible(SDL_GetCurrentVideoDriver()) || !create_view()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(0) == 0) SDL_Quit();
        return false;
    }
    return true;
}

void close() {
    if (view.window == nullptr) return;
    destroy_view();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

bool is_open() {
    return view.window != nullptr;
}

void present_frame() {
    if (view.window == nullptr) return;
    draw_frame();
    pump_events();
}

}  // namespace Window
