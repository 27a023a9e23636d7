#include "render/gif_animation.h"

#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "base/failure.h"
#include "machine/files.h"
#include "machine/video.h"
#include "render/scaled_picture.h"

namespace GifAnimation {

namespace {

// The library hands over its bytes a block of at most 255 (and each block's length byte) at a
// time; they are gathered into runs of OUTPUT_BUFFER bytes, one write each.
constexpr size_t OUTPUT_BUFFER = 64 * 1024;

// The animation in progress: the encoder, each pixel's size in the file, the last frame's pixels
// (what a viewer shows when the next frame comes), the bytes not yet written and the bytes made
// so far.
struct Animation {
    GifFileType* gif = nullptr;
    int scale = 1;
    int width = 0, height = 0;  // of the surface painted
    std::vector<uint8_t> shown;
    bool first_frame = true;
    uint8_t pending[OUTPUT_BUFFER];
    size_t pending_bytes = 0;
    uint64_t bytes = 0;
};
Animation animation;

// A refusal of the file system ends the run inside write_bytes.
void write_pending() {
    Files::write_bytes(animation.pending, animation.pending_bytes);
    animation.pending_bytes = 0;
}

int take_bytes(GifFileType*, const GifByteType* bytes, int length) {
    const auto count = static_cast<size_t>(length);
    if (animation.pending_bytes + count > OUTPUT_BUFFER) write_pending();
    std::memcpy(animation.pending + animation.pending_bytes, bytes, count);
    animation.pending_bytes += count;
    animation.bytes += count;
    return length;
}

// The library fails on its own only when it runs out of memory or is misused; the file behind
// it is fine, so the failure is the device's general one.
void check(int result) {
    if (result != GIF_OK) raise_failure(DEVICE_IO_ERROR);
}

void put_palette_screen(const uint8_t colours[256][3]) {
    GifColorType entries[256];
    for (int k = 0; k < 256; ++k) entries[k] = {colours[k][0], colours[k][1], colours[k][2]};
    ColorMapObject* palette = GifMakeMapObject(256, entries);
    if (palette == nullptr) raise_failure(DEVICE_IO_ERROR);
    // The screen takes a copy of the palette.
    const int result = EGifPutScreenDesc(animation.gif, animation.width * animation.scale,
                                         animation.height * animation.scale, 8, 0, palette);
    GifFreeMapObject(palette);
    check(result);
}

// The application extension that viewers read as "repeat": a count of 0 loops forever.
void put_endless_loop() {
    static const char NAME[] = "NETSCAPE2.0";
    const GifByteType repeat[3] = {1, 0, 0};
    check(EGifPutExtensionLeader(animation.gif, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(animation.gif, 11, NAME));
    check(EGifPutExtensionBlock(animation.gif, sizeof repeat, repeat));
    check(EGifPutExtensionTrailer(animation.gif));
}

// Every frame is drawn over the one before it and stays. Within its rectangle, the pixels that
// did not change are stored as the transparent index (when one is free), so the frame before
// shows through: runs of one index, which the compression makes short.
void put_frame_timing(uint16_t delay_hundredths, int transparent_index) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_hundredths;
    control.TransparentColor = transparent_index;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(animation.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                           extension));
}

// True when some pixel of the area changed to `index`.
bool changed_to(int index, const Rectangle& area, const uint8_t* before, const uint8_t* after) {
    bool found = false;
    for (int y = area.top; y < area.top + area.height; ++y)
        for (int x = area.left; x < area.left + area.width; ++x) {
            const int at = y * animation.width + x;
            found |= after[at] == index && before[at] != after[at];
        }
    return found;
}

// An index that no changed pixel of the area takes, to stand for "unchanged": the painter never
// paints index 0, so it is 0 but for surfaces painted otherwise. NO_TRANSPARENT_COLOR when every
// index is taken.
int free_index(const Rectangle& area, const uint8_t* before, const uint8_t* after) {
    if (!changed_to(0, area, before, after)) return 0;
    bool taken[256] = {};
    for (int y = area.top; y < area.top + area.height; ++y)
        for (int x = area.left; x < area.left + area.width; ++x) {
            const int at = y * animation.width + x;
            if (before[at] != after[at]) taken[after[at]] = true;
        }
    for (int index = 0; index < 256; ++index)
        if (!taken[index]) return index;
    return NO_TRANSPARENT_COLOR;
}

// The area's pixels as the frame stores them, each as a block of scale x scale in the file.
void put_rectangle(const Rectangle& area, int transparent_index) {
    const int scale = animation.scale;
    const uint8_t* pixels = Machine::painted_surface().pixels;
    std::vector<uint8_t> stored(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
        const int start = (area.top + y) * animation.width + area.left;
        for (int x = 0; x < area.width; ++x)
            stored[static_cast<size_t>(y * area.width + x)] =
                transparent_index != NO_TRANSPARENT_COLOR &&
                        pixels[start + x] == animation.shown[static_cast<size_t>(start + x)]
                    ? static_cast<uint8_t>(transparent_index)
                    : pixels[start + x];
    }
    // The library masks the pixels of each line in place: it gets lines of this copy, enlarged
    // when the pixels are stored as blocks.
    std::vector<uint8_t> lines =
        scale == 1 ? std::move(stored)
                   : ScaledPicture::enlarge(stored.data(), static_cast<size_t>(area.width),
                                            area.width, area.height, scale);
    const int line_width = area.width * scale;
    check(EGifPutImageDesc(animation.gif, area.left * scale, area.top * scale, line_width,
                           area.height * scale, false, nullptr));
    for (int y = 0; y < area.height * scale; ++y)
        check(EGifPutLine(animation.gif, lines.data() + static_cast<size_t>(y * line_width),
                          line_width));
}

bool rows_equal(const uint8_t* before, const uint8_t* after, int width, int y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width);
    return std::memcmp(before + start, after + start, static_cast<size_t>(width)) == 0;
}

}  // namespace

Rectangle changed_rectangle(const uint8_t* before, const uint8_t* after, int width, int height) {
    int top = 0;
    while (top < height && rows_equal(before, after, width, top)) ++top;
    if (top == height) return Rectangle{0, 0, 1, 1};
    int bottom = height - 1;
    while (rows_equal(before, after, width, bottom)) --bottom;
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* a = before + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint8_t* b = after + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < left; ++x)
            if (a[x] != b[x]) left = x;
        for (int x = width - 1; x > right; --x)
            if (a[x] != b[x]) right = x;
    }
    return Rectangle{left, top, right - left + 1, bottom - top + 1};
}

void begin(const std::string& name, const uint8_t colours[256][3], int width, int height,
           int scale) {
    Files::begin_file(name);
    animation.scale = scale;
    animation.width = width;
    animation.height = height;
    animation.shown.assign(
        static_cast<size_t>(animation.width) * static_cast<size_t>(animation.height), 0);
    animation.bytes = 0;
    animation.pending_bytes = 0;
    animation.first_frame = true;
    int error = 0;
    animation.gif = EGifOpen(nullptr, take_bytes, &error);
    if (animation.gif == nullptr) raise_failure(DEVICE_IO_ERROR);
    // Extensions follow, which need the 1989 version of the format.
    EGifSetGifVersion(animation.gif, true);
    put_palette_screen(colours);
    put_endless_loop();
}

void add_frame(uint16_t delay_hundredths) {
    const uint8_t* pixels = Machine::painted_surface().pixels;
    uint8_t* shown = animation.shown.data();
    const int width = animation.width;
    Rectangle area{0, 0, width, animation.height};
    int transparent_index = NO_TRANSPARENT_COLOR;
    if (!animation.first_frame) {
        area = changed_rectangle(shown, pixels, width, animation.height);
        transparent_index = free_index(area, shown, pixels);
    }
    put_frame_timing(delay_hundredths, transparent_index);
    put_rectangle(area, transparent_index);
    for (int y = area.top; y < area.top + area.height; ++y) {
        const size_t start =
            static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(area.left);
        std::memcpy(shown + start, pixels + start, static_cast<size_t>(area.width));
    }
    animation.first_frame = false;
}

uint64_t finish() {
    int error = 0;
    // Writes the trailer and frees the encoder, whatever the result.
    const int result = EGifCloseFile(animation.gif, &error);
    animation.gif = nullptr;
    check(result);
    write_pending();
    Files::finish_file();
    return animation.bytes;
}

}  // namespace GifAnimation
