#include "render/video_file.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/printable_text.h"
#include "machine/failure_note.h"
#include "machine/files.h"
#include "machine/video.h"
#include "render/batch_failure.h"
#include "render/video_libraries.h"

namespace VideoFile {

namespace {

using RenderOptions::VideoFormat;

// The muxer's bytes reach the file in runs of this many.
constexpr int IO_BUFFER = 256 * 1024;
// Encoder threads at most: beyond this many the encoders gain nothing on these picture sizes.
constexpr int MAX_THREADS = 16;

// What each format is made of. The quality settings are the documented ones (see the manual
// page): H.264 at constant quality 18 (the walk's single-pixel grain stays; about 40 dB PSNR),
// VP9 at constant quality 24, FFV1 lossless with as many slices as there are threads to code them.
struct Codec {
    const char* container;  // libavformat's name
    const char* encoder;    // libavcodec's name
    AVPixelFormat pixels;
};

Codec codec_of(VideoFormat format) {
    switch (format) {
        case VideoFormat::MP4:
            return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
        case VideoFormat::WEBM:
            return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
        case VideoFormat::MKV:
            break;
    }
    return {"matroska", "ffv1", AV_PIX_FMT_BGR0};
}

// The video in progress: the muxer and its output, the encoder, the palette as the codec's
// pixels, and the frame that the encoder takes.
struct Video {
    VideoFormat format = VideoFormat::MP4;
    int width = 0, height = 0;  // of the surface painted
    int scale = 1;
    PictureSize size{};
    uint32_t colours[256] = {};  // each 8-bit colour as a bgr0 pixel
    // The colours in yuv420p: each one's luma, and its two colour differences as the low and
    // the high half of one number, so that one sum adds up both of four pixels.
    uint8_t luma[256] = {};
    uint32_t colour_differences[256] = {};
    AVFormatContext* muxer = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;  // the frame sent to the encoder, the encoder's thread's
    int64_t next_pts = 0;
    uint64_t position = 0, length = 0;  // of the file, for the muxer's seeks
};
Video video;

// FFmpeg's functions, once the libraries are loaded (begin).
const VideoLibraries::Functions* av = nullptr;

// A failure of the libraries themselves (out of memory, a setting refused): the file behind them
// is fine, so the failure is the device's general one, with the library's words in the note.
void check(int result, const char* doing) {
    if (result >= 0) return;
    char words[AV_ERROR_MAX_STRING_SIZE] = {};
    av->av_strerror(result, words, sizeof words);
    Machine::note_failure("cannot save %s: %s: %s", printable_text(Files::current_name()).c_str(),
                          doing, words);
    BatchFailure::set_context(std::string(doing) + ": " + words);
    raise_failure(DEVICE_IO_ERROR);
}

template <typename Pointer>
Pointer* made(Pointer* pointer, const char* doing) {
    if (pointer == nullptr) check(AVERROR(ENOMEM), doing);
    return pointer;
}

// ---- the file: the muxer writes, seeks back to fill in its headers, and (MP4) reads back ----

// FFmpeg 5's callbacks take the bytes without const.
int write_packet(void*, uint8_t* bytes, int count) {
    Files::write_bytes(bytes, static_cast<size_t>(count));
    video.position += static_cast<uint64_t>(count);
    video.length = std::max(video.length, video.position);
    return count;
}

int64_t new_position(int64_t offset, int whence, uint64_t position) {
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            return offset;
        case SEEK_CUR:
            return static_cast<int64_t>(position) + offset;
        case SEEK_END:
            return static_cast<int64_t>(video.length) + offset;
        default:
            return -1;
    }
}

int64_t seek_output(void*, int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(video.length);
    const int64_t target = new_position(offset, whence, video.position);
    if (target < 0) return AVERROR(EINVAL);
    Files::seek_to(static_cast<uint64_t>(target));
    video.position = static_cast<uint64_t>(target);
    return target;
}

// The MP4 muxer moves its index to the front at the end (+faststart): it opens the file again
// for reading, by its name, and shifts the frames behind the index. Here that reading is the
// file in progress, read back; each reader keeps its own place in it.
struct Reader {
    uint64_t position = 0;
};

int read_packet(void* opaque, uint8_t* bytes, int count) {
    auto* reader = static_cast<Reader*>(opaque);
    const size_t got = Files::read_back(reader->position, bytes, static_cast<size_t>(count));
    reader->position += got;
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t seek_reader(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<Reader*>(opaque);
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(video.length);
    const int64_t target = new_position(offset, whence, reader->position);
    if (target < 0) return AVERROR(EINVAL);
    reader->position = static_cast<uint64_t>(target);
    return target;
}

AVIOContext* new_io(bool writing, void* opaque) {
    auto* buffer = made(static_cast<uint8_t*>(av->av_malloc(IO_BUFFER)), "starting the output");
    AVIOContext* io = av->avio_alloc_context(
        buffer, IO_BUFFER, writing ? 1 : 0, opaque, writing ? nullptr : read_packet,
        writing ? write_packet : nullptr, writing ? seek_output : seek_reader);
    return made(io, "starting the output");
}

void free_io(AVIOContext* io) {
    av->av_freep(&io->buffer);
    av->avio_context_free(&io);
}

int open_reader(AVFormatContext*, AVIOContext** io, const char*, int flags, AVDictionary**) {
    if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
    *io = new_io(false, new Reader);
    return 0;
}

int close_reader(AVFormatContext*, AVIOContext* io) {
    delete static_cast<Reader*>(io->opaque);
    free_io(io);
    return 0;
}

// ---- the encoder ---------------------------------------------------------------------------

// For H.264, one thread for each processor this process may run on beyond the painter's, and
// two at least (taskset and the like count): the painter's thread paints most of the time, and
// one encoder thread for each processor made H.264 slower on 2 and 4 of them, one alone slower
// on 2. VP9 and FFV1 code far slower than the walk paints, so that the painter mostly waits for
// them: one thread for each processor (VP9 at 1920 x 1080 on 4 processors: 0.72 s against 0.79
// with 3; FFV1: 1.82 s against 1.99).
int thread_count(VideoFormat format) {
    cpu_set_t allowed;
    const int processors =
        sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp(format == VideoFormat::MP4 ? processors - 1 : processors, 2, MAX_THREADS);
}

// FFV1 cuts a picture into a grid of v rows of h slices (h from v to 2v - 1: 4, 6, 9, 12, 15,
// 16, ...), none larger than its coder takes: about 4.9 million RGB pixels (9 bits a sample,
// three planes, within 8 x 2^24). Two slices for each thread at least, up to four where each
// still has 2^17 pixels, and as many for each thread where the grid allows, so that no thread
// waits long for the last (the walk's busy parts cost more than its blank ones: at 1920 x 1080
// on 4 threads, 16 slices took 1.57 s against 1.82 with 9; on 2, 12 took 2.43 s against 2.93
// with 4; at 960 x 600 on 4, 16 took 0.48 s against 0.58 with 6 on 3, but on 2, 12 took 4 % longer
// than 4); more where the picture needs them (16 at 8192 x 8192).
int slice_count(int threads, int width, int height) {
    const int64_t pixels = int64_t{width} * height;
    const int64_t wanted =
        std::max<int64_t>(2 * threads, std::min<int64_t>(4 * threads, pixels >> 17));
    int first_wanted = 0;
    for (int rows = 2; rows < 32; ++rows) {
        for (int columns = rows; columns < 2 * rows; ++columns) {
            const int64_t slice_width = (width + columns - 1) / columns;
            const int64_t slice_height = (height + rows - 1) / rows;
            if (slice_width * slice_height * 9 * 3 > int64_t{8} << 24) continue;
            const int slices = rows * columns;
            if (slices < wanted) continue;
            if (slices % threads == 0) return slices;
            if (first_wanted == 0) first_wanted = slices;
        }
    }
    return first_wanted != 0 ? first_wanted : 4;
}

void set_option(AVCodecContext* encoder, const char* name, const char* value) {
    check(av->av_opt_set(encoder->priv_data, name, value, 0), name);
}

// The settings of each encoder, chosen for speed beside the painter at a quality that keeps the
// walk's single-pixel grain (see the manual page for the figures).
void choose_settings(AVCodecContext* encoder, int threads) {
    switch (video.format) {
        case VideoFormat::MP4:
            // The fastest preset keeps the constrained baseline profile, which every browser and
            // phone plays; constant quality 18 keeps the grain (luma about 46 dB against the
            // frame's own yuv420p).
            set_option(encoder, "preset", "ultrafast");
            set_option(encoder, "crf", "18");
            // No lookahead thread: the preset looks no frames ahead, and the hand-over to
            // that thread and back cost about a tenth of the time at --scale 3 on 4 processors.
            set_option(encoder, "x264-params", "sync-lookahead=0");
            break;
        case VideoFormat::WEBM:
            set_option(encoder, "deadline", "realtime");
            set_option(encoder, "cpu-used", "8");
            set_option(encoder, "row-mt", "1");
            set_option(encoder, "lag-in-frames", "0");
            set_option(encoder, "crf", "24");
            encoder->bit_rate = 0;
            // Columns of tiles coded side by side: as many as the width allows (256 pixels
            // each at least) and the threads can use.
            {
                int columns = 0;
                while (columns < 6 && (256 << (columns + 1)) <= video.size.width &&
                       (1 << (columns + 1)) <= threads)
                    ++columns;
                set_option(encoder, "tile-columns", std::to_string(columns).c_str());
            }
            break;
        case VideoFormat::MKV:
            // Version 3 codes slices side by side; Golomb-Rice coding is the fastest, each
            // slice with a checksum so that damage is found.
            encoder->level = 3;
            encoder->gop_size = 1;
            set_option(encoder, "coder", "rice");
            set_option(encoder, "context", "0");
            set_option(encoder, "slicecrc", "1");
            encoder->slices = slice_count(threads, video.size.width, video.size.height);
            break;
    }
}

// The colours as the codecs see them: BT.709 in the limited range for yuv420p, as players
// expect of a video, and plain RGB for FFV1.
void tag_colours(AVCodecContext* encoder) {
    if (video.format == VideoFormat::MKV) {
        encoder->colorspace = AVCOL_SPC_RGB;
        encoder->color_range = AVCOL_RANGE_JPEG;
        return;
    }
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->color_range = AVCOL_RANGE_MPEG;
}

void open_encoder(const AVCodec* codec, uint32_t fps) {
    const int threads = thread_count(video.format);
    AVCodecContext* encoder = made(av->avcodec_alloc_context3(codec), "starting the encoder");
    video.encoder = encoder;
    encoder->width = video.size.width;
    encoder->height = video.size.height;
    encoder->pix_fmt = codec_of(video.format).pixels;
    encoder->time_base = AVRational{1, static_cast<int>(fps)};
    encoder->framerate = AVRational{static_cast<int>(fps), 1};
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->thread_count = threads;
    tag_colours(encoder);
    if ((video.muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    choose_settings(encoder, threads);
    check(av->avcodec_open2(encoder, codec, nullptr), "starting the encoder");
}

// ---- the frames ----------------------------------------------------------------------------

static_assert(std::endian::native == std::endian::little,
              "a bgr0 pixel is blue, green, red, unused in memory: 0x00RRGGBB read little-endian");

AVFrame* new_frame(AVPixelFormat pixels) {
    AVFrame* frame = made(av->av_frame_alloc(), "making a frame");
    frame->format = pixels;
    frame->width = video.size.width;
    frame->height = video.size.height;
    check(av->av_frame_get_buffer(frame, 0), "making a frame");
    return frame;
}

// The palette in yuv420p as libswscale makes it (BT.709, the limited range, as tag_colours
// says): each colour as a block of 2 x 2 pixels, so that its chroma is its own.
void palette_in_yuv() {
    constexpr int WIDE = 2 * 256;
    std::vector<uint32_t> blocks(WIDE * 2);
    for (int k = 0; k < WIDE; ++k) blocks[k] = blocks[WIDE + k] = video.colours[k / 2];
    // With room to spare beyond the planes for the library's wide stores.
    std::vector<uint8_t> y(WIDE * 2 + 64), u(256 + 64), v(256 + 64);
    SwsContext* to_yuv =
        made(av->sws_getContext(WIDE, 2, AV_PIX_FMT_BGR0, WIDE, 2, AV_PIX_FMT_YUV420P, SWS_POINT,
                                nullptr, nullptr, nullptr),
             "starting the colour conversion");
    const int* bt709 = av->sws_getCoefficients(SWS_CS_ITU709);
    check(av->sws_setColorspaceDetails(to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16),
          "starting the colour conversion");
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(blocks.data())};
    const int source_line[1] = {WIDE * 4};
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int lines[3] = {WIDE, 256, 256};
    av->sws_scale(to_yuv, source, source_line, 0, 2, planes, lines);
    av->sws_freeContext(to_yuv);
    for (int k = 0; k < 256; ++k) {
        video.luma[k] = y[2 * k];
        video.colour_differences[k] = uint32_t{v[k]} << 16 | u[k];
    }
}

// The last two rows of the video's picture made as indices, each from a row of the surface: the
// rows of a block of scale x scale repeat one, and a block of 2 x 2 pixels' chroma needs two.
struct PictureRows {
    std::vector<uint8_t> indices[2];
    int source[2] = {-1, -1};      // the surface's row each holds
    int older = 0;                 // the one to make next
    std::vector<uint8_t> changed;  // for each row of the surface, whether it changed
};

// Row y of the video's picture as indices: the surface's row y / scale, each index `scale` times,
// the last once more up to an even width (where the width was made even, and for the chroma of
// an odd width's last column); the row below an odd height repeats the last, as the bottom rows
// of a height made even do.
const uint8_t* picture_row(const uint8_t* indices, int y, PictureRows& rows) {
    y = std::min(y, video.size.height - 1);
    const int source_y = std::min(y / video.scale, video.height - 1);
    const uint8_t* source =
        indices + static_cast<size_t>(source_y) * static_cast<size_t>(video.width);
    const int even_width = video.size.width + video.size.width % 2;
    if (video.scale == 1 && even_width == video.width) return source;
    for (int k = 0; k < 2; ++k) {
        if (rows.source[k] != source_y) continue;
        rows.older = 1 - k;
        return rows.indices[k].data();
    }
    const int k = rows.older;
    rows.older = 1 - k;
    rows.source[k] = source_y;
    std::vector<uint8_t>& row = rows.indices[k];
    row.resize(static_cast<size_t>(even_width));
    const auto scale = static_cast<size_t>(video.scale);
    for (size_t x = 0; x < static_cast<size_t>(video.width); ++x)
        std::memset(row.data() + x * scale, source[x], scale);
    const size_t filled = static_cast<size_t>(video.width) * scale;
    std::fill(row.begin() + static_cast<ptrdiff_t>(filled), row.end(), source[video.width - 1]);
    return row.data();
}

// Which rows of the surface differ from the frame before (all of them for the first frame): the
// frame sent before still holds the others, so only these are made again (the frame is the
// encoder's to reuse: av_frame_make_writable keeps its pixels). Early in a walk most rows stay
// as they were from frame to frame.
void find_changed_rows(const uint8_t* indices, const uint8_t* before, PictureRows& rows) {
    rows.changed.assign(static_cast<size_t>(video.height), 1);
    if (before == nullptr) return;
    const auto width = static_cast<size_t>(video.width);
    for (size_t y = 0; y < rows.changed.size(); ++y)
        rows.changed[y] = std::memcmp(indices + y * width, before + y * width, width) != 0;
}

// Whether row y of the video's picture shows a changed row of the surface.
bool shows_change(int y, const PictureRows& rows) {
    y = std::min(y, video.size.height - 1);
    return rows.changed[static_cast<size_t>(std::min(y / video.scale, video.height - 1))] != 0;
}

void fill_rgb(const uint8_t* indices, AVFrame* frame, PictureRows& rows) {
    for (int y = 0; y < video.size.height; ++y) {
        if (!shows_change(y, rows)) continue;
        const uint8_t* picture = picture_row(indices, y, rows);
        auto* out = reinterpret_cast<uint32_t*>(frame->data[0] +
                                                static_cast<ptrdiff_t>(y) * frame->linesize[0]);
        for (int x = 0; x < video.size.width; ++x) out[x] = video.colours[picture[x]];
    }
}

// Row y of the luma plane: each pixel's from the palette's, or a copy of the row above where
// both show the same row of the surface.
void put_luma_row(const uint8_t* picture, int y, AVFrame* frame, int& last_source) {
    uint8_t* out = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
    const int source = std::min(y / video.scale, video.height - 1);
    if (source == last_source) {
        std::memcpy(out, out - frame->linesize[0], static_cast<size_t>(video.size.width));
        return;
    }
    last_source = source;
    for (int x = 0; x < video.size.width; ++x) out[x] = video.luma[picture[x]];
}

// Each pixel's luma from the palette's, each block of 2 x 2 pixels' chroma the mean of its four
// (rounded), as a filtering conversion from RGB makes it; a block past an odd side takes the
// pixels it has twice.
void fill_yuv(const uint8_t* indices, AVFrame* frame, PictureRows& rows) {
    int last_source = -1;
    for (int y = 0; y < video.size.height; y += 2) {
        if (!shows_change(y, rows) && !shows_change(y + 1, rows)) continue;
        const uint8_t* top = picture_row(indices, y, rows);
        const uint8_t* bottom = picture_row(indices, y + 1, rows);
        put_luma_row(top, y, frame, last_source);
        if (y + 1 < video.size.height) put_luma_row(bottom, y + 1, frame, last_source);
        uint8_t* u = frame->data[1] + static_cast<ptrdiff_t>(y / 2) * frame->linesize[1];
        uint8_t* v = frame->data[2] + static_cast<ptrdiff_t>(y / 2) * frame->linesize[2];
        const uint32_t* both = video.colour_differences;
        for (int x = 0; x < video.size.width; x += 2) {
            const uint32_t sums = both[top[x]] + both[top[x + 1]] + both[bottom[x]] +
                                  both[bottom[x + 1]] + (2u << 16 | 2u);
            u[x / 2] = static_cast<uint8_t>((sums & 0xFFFF) / 4);
            v[x / 2] = static_cast<uint8_t>(sums >> 18);
        }
    }
}

// ---- the encoder's thread ------------------------------------------------------------------
//
// The painter's thread copies each frame's indices into a ring of a few slots and paints on; the
// encoder's thread turns them into the codec's pixels and encodes them (the encoders have
// threads of their own besides), and hands the packets back. The painter's thread alone writes
// the file, so a failure is raised where failures are handled; a failure of the libraries on the
// encoder's thread is kept and raised by the painter's thread.

// The frames in flight hold at most about this many bytes of indices, and never more than
// MAX_SLOTS frames: enough to keep the encoder busy while the painter paints towards the next.
// The ring holds one slot more: the frame encoded last, against which the next is compared.
constexpr size_t IN_FLIGHT_BYTES = size_t{64} << 20;
constexpr size_t MAX_SLOTS = 3;

struct Pipeline {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> ring;
    uint64_t added = 0, encoded = 0;  // frames handed over, and taken off the ring
    bool finishing = false, finished = false;
    std::vector<AVPacket*> packets;  // encoded, in order, for the painter's thread to write
    int error = 0;                   // of the libraries, with what they were doing
    const char* error_doing = "";
    std::thread thread;
};
Pipeline& pipeline = *new Pipeline;

// Takes what the encoder has ready; false (the error kept) when it fails.
bool collect_packets(std::vector<AVPacket*>& out) {
    for (;;) {
        AVPacket* packet = av->av_packet_alloc();
        const int result =
            packet == nullptr ? AVERROR(ENOMEM) : av->avcodec_receive_packet(video.encoder, packet);
        if (result >= 0) {
            out.push_back(packet);
            continue;
        }
        av->av_packet_free(&packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        pipeline.error = result;
        pipeline.error_doing = "encoding a frame";
        return false;
    }
}

// One frame of indices into the codec's pixels and through the encoder, the rows that differ from
// `before` (the frame sent before, or nullptr) made again; nullptr flushes it.
bool encode(const uint8_t* indices, const uint8_t* before, std::vector<AVPacket*>& out,
            PictureRows& rows) {
    AVFrame* frame = nullptr;
    if (indices != nullptr) {
        frame = video.frame;
        int result = av->av_frame_make_writable(frame);
        if (result >= 0) {
            // A new frame's rows are made afresh.
            rows.source[0] = rows.source[1] = -1;
            find_changed_rows(indices, before, rows);
            if (video.format == VideoFormat::MKV)
                fill_rgb(indices, frame, rows);
            else
                fill_yuv(indices, frame, rows);
            frame->pts = video.next_pts++;
        }
        if (result < 0) {
            pipeline.error = result;
            pipeline.error_doing = "making a frame";
            return false;
        }
    }
    const int result = av->avcodec_send_frame(video.encoder, frame);
    if (result < 0) {
        pipeline.error = result;
        pipeline.error_doing = "encoding a frame";
        return false;
    }
    return collect_packets(out);
}

void encode_frames() {
    PictureRows rows;
    std::vector<AVPacket*> made_here;
    std::unique_lock<std::mutex> hold(pipeline.lock);
    for (;;) {
        pipeline.changed.wait(
            hold, [] { return pipeline.encoded < pipeline.added || pipeline.finishing; });
        const bool flush = pipeline.encoded == pipeline.added;
        const size_t slots = pipeline.ring.size();
        const std::vector<uint8_t>* slot =
            flush ? nullptr : &pipeline.ring[pipeline.encoded % slots];
        const std::vector<uint8_t>* before =
            pipeline.encoded == 0 ? nullptr : &pipeline.ring[(pipeline.encoded - 1) % slots];
        hold.unlock();
        const bool fine = encode(flush ? nullptr : slot->data(),
                                 before == nullptr ? nullptr : before->data(), made_here, rows);
        hold.lock();
        pipeline.packets.insert(pipeline.packets.end(), made_here.begin(), made_here.end());
        made_here.clear();
        if (!flush) ++pipeline.encoded;
        if (flush || !fine) pipeline.finished = true;
        pipeline.changed.notify_all();
        if (pipeline.finished) return;
    }
}

void start_pipeline() {
    const size_t frame_bytes = static_cast<size_t>(video.width) * static_cast<size_t>(video.height);
    const size_t slots = std::clamp(IN_FLIGHT_BYTES / frame_bytes, size_t{1}, MAX_SLOTS);
    pipeline.ring.assign(slots + 1, std::vector<uint8_t>(frame_bytes));
    pipeline.added = pipeline.encoded = 0;
    pipeline.finishing = pipeline.finished = false;
    pipeline.error = 0;
    // The thread starts with every signal held back, so that signals reach the painter's
    // thread, whose handlers clean up.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pipeline.thread = std::thread(encode_frames);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Writes the packets handed back so far, each lasting one frame; raises a failure that the
// encoder's thread kept.
void write_packets() {
    std::vector<AVPacket*> ready;
    int error = 0;
    const char* doing = "";
    {
        const std::lock_guard<std::mutex> hold(pipeline.lock);
        ready.swap(pipeline.packets);
        error = pipeline.error;
        doing = pipeline.error_doing;
    }
    for (AVPacket*& packet : ready) {
        packet->duration = 1;
        av->av_packet_rescale_ts(packet, video.encoder->time_base, video.stream->time_base);
        packet->stream_index = video.stream->index;
        check(av->av_interleaved_write_frame(video.muxer, packet), "writing a frame");
        av->av_packet_free(&packet);
    }
    check(error, doing);
}

void start_muxer(const std::string& name, const char* container) {
    check(av->avformat_alloc_output_context2(&video.muxer, nullptr, container, name.c_str()),
          "starting the file");
    video.muxer->pb = new_io(true, nullptr);
    video.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The buffer goes out when it is full, not after every frame.
    video.muxer->flush_packets = 0;
    video.muxer->io_open = open_reader;
    video.muxer->io_close2 = close_reader;
}

void write_header(uint32_t fps, const std::string& recipe) {
    video.stream = made(av->avformat_new_stream(video.muxer, nullptr), "starting the file");
    check(av->avcodec_parameters_from_context(video.stream->codecpar, video.encoder),
          "starting the file");
    video.stream->time_base = video.encoder->time_base;
    video.stream->avg_frame_rate = AVRational{static_cast<int>(fps), 1};
    check(av->av_dict_set(&video.muxer->metadata, "comment", recipe.c_str(), 0),
          "starting the file");
    AVDictionary* options = nullptr;
    if (video.format == VideoFormat::MP4) av->av_dict_set(&options, "movflags", "+faststart", 0);
    const int result = av->avformat_write_header(video.muxer, &options);
    av->av_dict_free(&options);
    check(result, "starting the file");
}

void release() {
    av->av_frame_free(&video.frame);
    av->avcodec_free_context(&video.encoder);
    if (video.muxer != nullptr) {
        free_io(video.muxer->pb);
        video.muxer->pb = nullptr;
        av->avformat_free_context(video.muxer);
        video.muxer = nullptr;
    }
}

}  // namespace

PictureSize picture_size(VideoFormat format, int width, int height, int scale) {
    PictureSize size{width * scale, height * scale, false};
    if (format == VideoFormat::MP4) {
        size.padded = size.width % 2 != 0 || size.height % 2 != 0;
        size.width += size.width % 2;
        size.height += size.height % 2;
    }
    return size;
}

void begin(const std::string& name, VideoFormat format, const uint8_t colours[256][3], int width,
           int height, int scale, uint32_t fps, const std::string& recipe) {
    std::string why;
    av = VideoLibraries::load(why);
    if (av == nullptr)
        RenderOptions::usage_error("cannot write " + printable_text(name) +
                                   ": FFmpeg's libraries cannot be loaded (" + printable_text(why) +
                                   "); install libavcodec59, libavformat59 and libswscale6");
    av->av_log_set_level(AV_LOG_QUIET);
    const Codec codec = codec_of(format);
    const AVCodec* encoder = av->avcodec_find_encoder_by_name(codec.encoder);
    if (encoder == nullptr)
        RenderOptions::usage_error("cannot write " + printable_text(name) +
                                   ": this FFmpeg has no " + codec.encoder + " encoder");
    video.format = format;
    video.width = width;
    video.height = height;
    video.scale = scale;
    video.size = picture_size(format, width, height, scale);
    if (video.size.padded)
        std::fprintf(stderr,
                     "morvik-render: %s is %dx%d, the picture's last %s repeated: H.264 in "
                     "yuv420p takes even sides only\n",
                     printable_text(name).c_str(), video.size.width, video.size.height,
                     video.size.width != width * scale && video.size.height != height * scale
                         ? "column and row"
                     : video.size.width != width * scale ? "column"
                                                         : "row");
    video.next_pts = 0;
    video.position = video.length = 0;
    for (int k = 0; k < 256; ++k)
        video.colours[k] =
            uint32_t{colours[k][0]} << 16 | uint32_t{colours[k][1]} << 8 | uint32_t{colours[k][2]};
    Files::begin_file(name);
    start_muxer(name, codec.container);
    open_encoder(encoder, fps);
    if (format != VideoFormat::MKV) palette_in_yuv();
    video.frame = new_frame(codec.pixels);
    write_header(fps, recipe);
    start_pipeline();
}

void add_frame() {
    const uint8_t* pixels = Machine::painted_surface().pixels;
    std::vector<uint8_t>* slot = nullptr;
    {
        std::unique_lock<std::mutex> hold(pipeline.lock);
        pipeline.changed.wait(hold, [] {
            return pipeline.added - pipeline.encoded < pipeline.ring.size() - 1 ||
                   pipeline.finished;
        });
        slot = &pipeline.ring[pipeline.added % pipeline.ring.size()];
    }
    write_packets();
    std::memcpy(slot->data(), pixels, slot->size());
    {
        const std::lock_guard<std::mutex> hold(pipeline.lock);
        ++pipeline.added;
    }
    pipeline.changed.notify_all();
}

uint64_t finish() {
    {
        const std::lock_guard<std::mutex> hold(pipeline.lock);
        pipeline.finishing = true;
    }
    pipeline.changed.notify_all();
    pipeline.thread.join();
    write_packets();
    check(av->av_write_trailer(video.muxer), "ending the file");
    av->avio_flush(video.muxer->pb);
    check(video.muxer->pb->error, "ending the file");
    release();
    Files::finish_file();
    return video.length;
}

}  // namespace VideoFile
