#include "render/gif_animation.h"

#include <gif_lib.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/count_text.h"
#include "base/failure.h"
#include "base/printable_text.h"
#include "machine/files.h"
#include "machine/video.h"
#include "machine/warnings.h"
#include "render/gif_compression.h"
#include "render/scaled_picture.h"

namespace GifAnimation {

namespace {

// The frame's bytes are gathered into runs of OUTPUT_BUFFER bytes, one write each.
constexpr size_t OUTPUT_BUFFER = 64 * 1024;

// Encoder threads beside the painter's when the environment does not say: one for each further
// processor this process may run on, at most MAX_DEFAULT_ENCODERS. The compression of a frame
// takes longer than painting towards most of them, and more threads than that only wait. The
// painter's thread compresses too, whenever it would wait for the oldest frame's slot.
constexpr int MAX_DEFAULT_ENCODERS = 3;
constexpr int MAX_ENCODERS = 16;
// The frames in flight hold at most about this many bytes: each three copies of its rectangle at
// most (before, after, compressed). At 3840 x 2160 that is the five frames that keep three
// encoder threads and the painter's compressing. Where not even two whole frames fit, the painter's
// thread compresses each frame itself, with one copy, writing the bytes as they are made, and the
// memory is what it was before the encoder threads.
constexpr size_t IN_FLIGHT_BYTES = size_t{128} << 20;

// One frame on its way to the file: what the painter's thread took from the surface (the
// rectangle's pixels as the file stores them, or as they are now and as the frame before showed
// them), and what an encoder made of it. Each starts a cache line of its own, so that the thread
// filling one does not slow those that fill its neighbours.
struct alignas(64) Frame {
    Rectangle area;
    bool first;        // the whole picture, with nothing to show through
    bool own_palette;  // carries `palette`, which its pixels show in place of the global one
    uint8_t palette[256][3];
    uint16_t delay_hundredths;
    // Then the stored pixels: those that did not change as the transparent index.
    std::vector<uint8_t> after;
    // True when `after` holds the stored pixels already and the transparent index is chosen;
    // else the rows of the frame before follow: a copy for an encoder thread, or on the
    // painter's thread the shown picture itself.
    bool stored;
    std::vector<uint8_t> before;
    const uint8_t* before_rows;
    size_t before_stride;
    int transparent_index;
    std::vector<uint8_t> bytes;     // the control extension, the image descriptor, the pixels
    std::vector<uint8_t> enlarged;  // one row of the stored pixels as scale rows of blocks
    bool encoded;
};

// The encoder threads and the frames in flight, in a ring: frame k in slot k % slots. Frames are
// numbered from 0 in the order they are added; those below `written` are in the file, those
// below `claimed` taken by a thread, those below `added` handed over. The painter's thread alone
// writes the file, so frames reach it in order and a failure is raised where failures are
// handled. Made once and never destroyed: a run that ends through exit leaves the threads
// waiting on it.
struct Encoders {
    std::mutex lock;
    std::condition_variable frame_added;  // or the animation finished
    std::condition_variable frame_encoded;
    std::vector<std::thread> threads;
    std::vector<Frame> ring;
    uint64_t added = 0, claimed = 0, written = 0;
    bool finishing = false;
};
Encoders& encoders = *new Encoders;

// The animation in progress: the library's encoder, which writes the file's start and end, the
// compressor of the painter's thread (for the frames when there are no encoder threads), each
// pixel's size in the file, the last frame's pixels (what a viewer shows when the next frame
// comes), the bytes not yet written and the bytes made so far.
struct Animation {
    GifFileType* gif = nullptr;
    GifCompression::Compressor compressor;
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

// A run of a whole buffer or more (a large frame) is written as it is, after the bytes before it,
// rather than copied into the buffer first.
void queue_bytes(const uint8_t* bytes, size_t count) {
    animation.bytes += count;
    if (count >= OUTPUT_BUFFER) {
        write_pending();
        Files::write_bytes(bytes, count);
        return;
    }
    while (count > 0) {
        if (animation.pending_bytes == OUTPUT_BUFFER) write_pending();
        const size_t part = std::min(count, OUTPUT_BUFFER - animation.pending_bytes);
        std::memcpy(animation.pending + animation.pending_bytes, bytes, part);
        animation.pending_bytes += part;
        bytes += part;
        count -= part;
    }
}

// The library hands over its bytes a block of at most 255 (and each block's length byte) at a
// time.
int take_bytes(GifFileType*, const GifByteType* bytes, int length) {
    queue_bytes(bytes, static_cast<size_t>(length));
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

// Calls visit(before, after) for each pixel of the frame, row by row.
template <typename Visit>
void each_pixel(Frame& frame, Visit visit) {
    const auto width = static_cast<size_t>(frame.area.width);
    for (size_t y = 0; y < static_cast<size_t>(frame.area.height); ++y) {
        const uint8_t* before = frame.before_rows + y * frame.before_stride;
        uint8_t* after = frame.after.data() + y * width;
        for (size_t x = 0; x < width; ++x) visit(before[x], after[x]);
    }
}

// True when some pixel of the frame changed to `index`.
bool changed_to(int index, Frame& frame) {
    bool found = false;
    each_pixel(frame,
               [&](uint8_t before, uint8_t after) { found |= after == index && before != after; });
    return found;
}

// An index that no changed pixel of the frame takes, to stand for "unchanged": the painter never
// paints index 0, so it is 0 but for surfaces painted otherwise. NO_TRANSPARENT_COLOR when every
// index is taken.
int free_index(Frame& frame) {
    if (!changed_to(0, frame)) return 0;
    bool taken[256] = {};
    each_pixel(frame, [&](uint8_t before, uint8_t after) {
        if (before != after) taken[after] = true;
    });
    for (int index = 0; index < 256; ++index)
        if (!taken[index]) return index;
    return NO_TRANSPARENT_COLOR;
}

// The frame's pixels as it stores them, in place: those that did not change since the frame
// before as the transparent index, when there is one.
void choose_stored(Frame& frame) {
    if (frame.stored) return;
    frame.transparent_index = frame.first ? NO_TRANSPARENT_COLOR : free_index(frame);
    if (frame.transparent_index == NO_TRANSPARENT_COLOR) return;
    const auto transparent = static_cast<uint8_t>(frame.transparent_index);
    each_pixel(frame, [&](uint8_t before, uint8_t& after) {
        if (before == after) after = transparent;
    });
}

// The bytes that start an extension and an image in the file.
constexpr uint8_t EXTENSION_START = 0x21;
constexpr uint8_t IMAGE_START = 0x2C;

void put_word(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Every frame is drawn over the one before it and stays. Within its rectangle, the pixels that
// did not change are stored as the transparent index (when one is free), so the frame before
// shows through: runs of one index, which the compression makes short.
void put_frame_timing(Frame& frame) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = frame.delay_hundredths;
    control.TransparentColor = frame.transparent_index;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    const uint8_t leader[3] = {EXTENSION_START, GRAPHICS_EXT_FUNC_CODE,
                               static_cast<uint8_t>(length)};
    frame.bytes.insert(frame.bytes.end(), leader, leader + 3);
    frame.bytes.insert(frame.bytes.end(), extension, extension + length);
    frame.bytes.push_back(0);
}

// The image descriptor's flags of a frame with a palette of its own: 256 entries, not interlaced.
constexpr uint8_t OWN_PALETTE_OF_256 = 0x80 | 7;

// The image descriptor (not interlaced; with its own palette where it has one) and the stored
// pixels, each as a
// block of scale x scale in the file, one row of blocks at a time. `streaming` (on the painter's
// thread, with nothing before it still to write) writes the bytes as they are made, so that the
// frame's bytes are never held whole.
void put_rectangle(GifCompression::Compressor& compressor, Frame& frame, bool streaming) {
    const int scale = animation.scale;
    const Rectangle& area = frame.area;
    std::vector<uint8_t>& out = frame.bytes;
    out.push_back(IMAGE_START);
    put_word(out, area.left * scale);
    put_word(out, area.top * scale);
    put_word(out, area.width * scale);
    put_word(out, area.height * scale);
    out.push_back(frame.own_palette ? OWN_PALETTE_OF_256 : 0);
    if (frame.own_palette) out.insert(out.end(), &frame.palette[0][0], &frame.palette[0][0] + 768);
    GifCompression::begin(compressor, out);
    const auto width = static_cast<size_t>(area.width);
    for (int y = 0; y < area.height; ++y) {
        const uint8_t* row = frame.after.data() + static_cast<size_t>(y) * width;
        if (scale == 1) {
            GifCompression::add(compressor, row, width);
        } else {
            ScaledPicture::enlarge_into(frame.enlarged, row, width, area.width, 1, scale);
            GifCompression::add(compressor, frame.enlarged.data(), frame.enlarged.size());
        }
        if (streaming && out.size() >= OUTPUT_BUFFER) {
            queue_bytes(out.data(), out.size());
            out.clear();
        }
    }
    GifCompression::end(compressor);
}

// The frame's bytes into frame.bytes (those not yet written when streaming).
void encode(GifCompression::Compressor& compressor, Frame& frame, bool streaming) {
    choose_stored(frame);
    frame.bytes.clear();
    put_frame_timing(frame);
    put_rectangle(compressor, frame, streaming);
}

// An encoder thread: takes the oldest frame not yet taken, encodes it with its own compressor,
// and so on until the animation is finished. Every frame waiting when it finishes is encoded
// first.
void encode_frames() {
    GifCompression::Compressor compressor;
    std::unique_lock<std::mutex> hold(encoders.lock);
    for (;;) {
        encoders.frame_added.wait(
            hold, [] { return encoders.claimed < encoders.added || encoders.finishing; });
        if (encoders.claimed == encoders.added) break;
        Frame& frame = encoders.ring[encoders.claimed++ % encoders.ring.size()];
        hold.unlock();
        encode(compressor, frame, false);
        hold.lock();
        frame.encoded = true;
        encoders.frame_encoded.notify_all();
    }
}

// The encoder threads of this run: MORVIK_GIF_ENCODERS when it is set to a count from 0 to
// MAX_ENCODERS (0 compresses every frame on the painter's thread), else one for each processor
// beyond the painter's, up to MAX_DEFAULT_ENCODERS.
int encoder_threads() {
    cpu_set_t allowed;
    const int processors =
        sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    const int fallback = std::clamp(processors - 1, 0, MAX_DEFAULT_ENCODERS);
    const char* text = std::getenv("MORVIK_GIF_ENCODERS");
    if (text == nullptr) return fallback;
    uint64_t count = 0;
    if (read_encoder_count(text, count)) return static_cast<int>(count);
    Machine::warn("MORVIK_GIF_ENCODERS=\"%s\" is not a count of threads from 0 to %d; using %d",
                  printable_text(text).c_str(), MAX_ENCODERS, fallback);
    return fallback;
}

// The threads start with every signal held back, so that signals reach the painter's thread,
// whose handlers clean up. Where the system gives fewer threads, fewer do the work (with none,
// the painter's thread compresses every frame itself).
void start_encoders(int count) {
    encoders.added = encoders.claimed = encoders.written = 0;
    encoders.finishing = false;
    // Enough frames in flight to keep every thread busy while the file takes the oldest.
    const size_t surface_bytes =
        static_cast<size_t>(animation.width) * static_cast<size_t>(animation.height);
    const size_t slots = std::min(IN_FLIGHT_BYTES / (3 * surface_bytes), size_t(count) + 2);
    if (slots < 2) count = 0;
    encoders.ring.assign(count == 0 ? 1 : slots, Frame{});
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        for (int k = 0; k < count; ++k) encoders.threads.emplace_back(encode_frames);
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void stop_encoders() {
    {
        const std::lock_guard<std::mutex> hold(encoders.lock);
        encoders.finishing = true;
    }
    encoders.frame_added.notify_all();
    for (std::thread& thread : encoders.threads) thread.join();
    encoders.threads.clear();
}

void write_frame(const Frame& frame) {
    queue_bytes(frame.bytes.data(), frame.bytes.size());
}

// Writes the encoded frames that are next in order; with `until`, first waits for every frame
// below it to be encoded.
void write_encoded_frames(uint64_t until = 0) {
    for (;;) {
        Frame* next = nullptr;
        {
            std::unique_lock<std::mutex> hold(encoders.lock);
            if (encoders.written == encoders.added) return;
            Frame& oldest = encoders.ring[encoders.written % encoders.ring.size()];
            // Rather than only wait for the oldest frame, the painter's thread encodes the
            // frames that no thread has taken yet (the oldest itself when none has woken to it,
            // as with the last frame at the end), so that it compresses beside the encoders.
            while (encoders.written < until && !oldest.encoded &&
                   encoders.claimed < encoders.added) {
                Frame& frame = encoders.ring[encoders.claimed++ % encoders.ring.size()];
                hold.unlock();
                encode(animation.compressor, frame, false);
                hold.lock();
                frame.encoded = true;
            }
            if (encoders.written < until)
                encoders.frame_encoded.wait(hold, [&] { return oldest.encoded; });
            if (!oldest.encoded) return;
            next = &oldest;
        }
        // The slot stays the painter's thread's until `written` moves past it.
        write_frame(*next);
        const std::lock_guard<std::mutex> hold(encoders.lock);
        ++encoders.written;
    }
}

// The slot for the next frame, once the frame that held it is in the file.
Frame& next_slot() {
    const uint64_t slots = encoders.ring.size();
    if (encoders.added >= slots) write_encoded_frames(encoders.added - slots + 1);
    return encoders.ring[encoders.added % slots];
}

void hand_over() {
    {
        const std::lock_guard<std::mutex> hold(encoders.lock);
        ++encoders.added;
    }
    encoders.frame_added.notify_one();
    write_encoded_frames();
}

bool rows_equal(const uint8_t* before, const uint8_t* after, int width, int y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width);
    return std::memcmp(before + start, after + start, static_cast<size_t>(width)) == 0;
}

// Where two rows first differ before `end` (`end` when they do not), and last differ from
// `begin` on (begin - 1 when they do not), eight pixels at a time: the rows are compared for
// every frame.
uint64_t eight_pixels(const uint8_t* row, int x) {
    uint64_t pixels;
    std::memcpy(&pixels, row + x, sizeof pixels);
    return pixels;
}

// The place within eight pixels of the first (or last) that differs, from their XOR.
int first_in(uint64_t differing) {
    return (std::endian::native == std::endian::little ? std::countr_zero(differing)
                                                       : std::countl_zero(differing)) /
           8;
}

int last_in(uint64_t differing) {
    return 7 - (std::endian::native == std::endian::little ? std::countl_zero(differing)
                                                           : std::countr_zero(differing)) /
                   8;
}

int first_difference(const uint8_t* a, const uint8_t* b, int end) {
    int x = 0;
    for (; x + 8 <= end; x += 8) {
        const uint64_t differing = eight_pixels(a, x) ^ eight_pixels(b, x);
        if (differing != 0) return x + first_in(differing);
    }
    for (; x < end; ++x)
        if (a[x] != b[x]) return x;
    return end;
}

int last_difference(const uint8_t* a, const uint8_t* b, int begin, int width) {
    int x = width;
    for (; x - 8 >= begin; x -= 8) {
        const uint64_t differing = eight_pixels(a, x - 8) ^ eight_pixels(b, x - 8);
        if (differing != 0) return x - 8 + last_in(differing);
    }
    for (--x; x >= begin; --x)
        if (a[x] != b[x]) return x;
    return begin - 1;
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
        left = first_difference(a, b, left);
        right = last_difference(a, b, right + 1, width);
    }
    return Rectangle{left, top, right - left + 1, bottom - top + 1};
}

void begin(const std::string& name, const uint8_t colours[256][3], int width, int height, int scale,
           const std::string& comment) {
    const int threads = encoder_threads();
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
    if (!comment.empty()) check(EGifPutComment(animation.gif, comment.c_str()));
    start_encoders(threads);
}

// The rows of the area from a surface of 320 x 200 indices, one after another.
size_t surface_offset(int x, int y) {
    return static_cast<size_t>(y) * static_cast<size_t>(animation.width) + static_cast<size_t>(x);
}

void copy_area(const Rectangle& area, const uint8_t* surface, std::vector<uint8_t>& out) {
    const auto width = static_cast<size_t>(area.width);
    out.resize(width * static_cast<size_t>(area.height));
    for (int y = 0; y < area.height; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * width,
                    surface + surface_offset(area.left, area.top + y), width);
}

// The stored pixels of the area into `out`, with 0 as the transparent index, in one pass over
// the surface and the shown picture; false when some pixel changed to 0, which then cannot
// stand for "unchanged".
bool store_changed(const Rectangle& area, const uint8_t* surface, const uint8_t* shown,
                   std::vector<uint8_t>& out) {
    const auto width = static_cast<size_t>(area.width);
    out.resize(width * static_cast<size_t>(area.height));
    uint8_t zero_changed = 0;
    for (int y = 0; y < area.height; ++y) {
        const uint8_t* now = surface + surface_offset(area.left, area.top + y);
        const uint8_t* was = shown + surface_offset(area.left, area.top + y);
        uint8_t* row = out.data() + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t changed = now[x] != was[x];
            row[x] = changed ? now[x] : 0;
            zero_changed |= changed & (now[x] == 0);
        }
    }
    return zero_changed == 0;
}

namespace {

// The surface as the next frame; with `colours`, whole and in those colours (its own palette),
// since every pixel may show another colour than before.
void add_surface_frame(uint16_t delay_hundredths, const uint8_t (*colours)[3]) {
    const uint8_t* pixels = Machine::painted_surface().pixels;
    uint8_t* shown = animation.shown.data();
    Frame& frame = next_slot();
    frame.first = animation.first_frame || colours != nullptr;
    frame.own_palette = colours != nullptr;
    if (frame.own_palette) std::memcpy(frame.palette, colours, sizeof frame.palette);
    frame.area = frame.first ? Rectangle{0, 0, animation.width, animation.height}
                             : changed_rectangle(shown, pixels, animation.width, animation.height);
    frame.delay_hundredths = delay_hundredths;
    const Rectangle& area = frame.area;
    // Mostly the stored pixels are made here, in one pass over both pictures, so that no copy of
    // the frame before is needed and an encoder only compresses.
    if (frame.first) {
        copy_area(area, pixels, frame.after);
        frame.transparent_index = NO_TRANSPARENT_COLOR;
        frame.stored = true;
    } else {
        frame.transparent_index = 0;
        frame.stored = store_changed(area, pixels, shown, frame.after);
        if (!frame.stored) copy_area(area, pixels, frame.after);
    }
    frame.encoded = encoders.threads.empty();
    if (!frame.stored && frame.encoded) {
        frame.before_rows = shown + surface_offset(area.left, area.top);
        frame.before_stride = static_cast<size_t>(animation.width);
    } else if (!frame.stored) {
        copy_area(area, shown, frame.before);
        frame.before_rows = frame.before.data();
        frame.before_stride = static_cast<size_t>(area.width);
    }
    if (frame.encoded) encode(animation.compressor, frame, true);
    for (int y = area.top; y < area.top + area.height; ++y) {
        const size_t start = surface_offset(area.left, y);
        std::memcpy(shown + start, pixels + start, static_cast<size_t>(area.width));
    }
    animation.first_frame = false;
    hand_over();
}

}  // namespace

void add_frame(uint16_t delay_hundredths) {
    add_surface_frame(delay_hundredths, nullptr);
}

void add_frame_in_colours(uint16_t delay_hundredths, const uint8_t colours[256][3]) {
    add_surface_frame(delay_hundredths, colours);
}

uint64_t finish(const std::string& comment) {
    write_encoded_frames(encoders.added);
    stop_encoders();
    if (!comment.empty()) check(EGifPutComment(animation.gif, comment.c_str()));
    int error = 0;
    // Writes the trailer and frees the encoder, whatever the result.
    const int result = EGifCloseFile(animation.gif, &error);
    animation.gif = nullptr;
    check(result);
    write_pending();
    Files::finish_file();
    return animation.bytes;
}

bool read_encoder_count(std::string_view text, uint64_t& count) {
    return read_count(text, MAX_ENCODERS, count);
}

}  // namespace GifAnimation
