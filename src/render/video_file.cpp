#include "render/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/printable_text.h"
#include "machine/failure_note.h"
#include "machine/files.h"
#include "machine/video.h"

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

// The video in progress: the muxer and its output, the encoder, the colour conversion, and the
// frame as RGB (the palette looked up, each pixel scale x scale) and as the encoder takes it.
struct Video {
    VideoFormat format = VideoFormat::MP4;
    int width = 0, height = 0;  // of the surface painted
    int scale = 1;
    PictureSize size{};
    uint32_t colours[256] = {};  // each 8-bit colour as a bgr0 pixel
    AVFormatContext* muxer = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    SwsContext* to_yuv = nullptr;
    AVFrame* rgb = nullptr;
    AVFrame* frame = nullptr;  // the frame sent: rgb itself for FFV1
    AVPacket* packet = nullptr;
    int64_t next_pts = 0;
    uint64_t position = 0, length = 0;  // of the file, for the muxer's seeks
};
Video video;

// A failure of the libraries themselves (out of memory, a setting refused): the file behind them
// is fine, so the failure is the device's general one, with the library's words in the note.
void check(int result, const char* doing) {
    if (result >= 0) return;
    char words[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, words, sizeof words);
    Machine::note_failure("cannot save %s: %s: %s", printable_text(Files::current_name()).c_str(),
                          doing, words);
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
    auto* buffer = made(static_cast<uint8_t*>(av_malloc(IO_BUFFER)), "starting the output");
    AVIOContext* io = avio_alloc_context(
        buffer, IO_BUFFER, writing ? 1 : 0, opaque, writing ? nullptr : read_packet,
        writing ? write_packet : nullptr, writing ? seek_output : seek_reader);
    return made(io, "starting the output");
}

void free_io(AVIOContext* io) {
    av_freep(&io->buffer);
    avio_context_free(&io);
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

// One thread for each processor this process may run on (taskset and the like count).
int thread_count() {
    cpu_set_t allowed;
    const int processors =
        sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp(processors, 1, MAX_THREADS);
}

void set_option(AVCodecContext* encoder, const char* name, const char* value) {
    check(av_opt_set(encoder->priv_data, name, value, 0), name);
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
            break;
        case VideoFormat::WEBM:
            set_option(encoder, "deadline", "realtime");
            set_option(encoder, "cpu-used", "8");
            set_option(encoder, "row-mt", "1");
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
            encoder->slices = std::clamp(threads * 2, 4, 24);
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
    const int threads = thread_count();
    AVCodecContext* encoder = made(avcodec_alloc_context3(codec), "starting the encoder");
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
    check(avcodec_open2(encoder, codec, nullptr), "starting the encoder");
}

// ---- the frames ----------------------------------------------------------------------------

static_assert(std::endian::native == std::endian::little,
              "a bgr0 pixel is blue, green, red, unused in memory: 0x00RRGGBB read little-endian");

AVFrame* new_frame(AVPixelFormat pixels) {
    AVFrame* frame = made(av_frame_alloc(), "making a frame");
    frame->format = pixels;
    frame->width = video.size.width;
    frame->height = video.size.height;
    check(av_frame_get_buffer(frame, 0), "making a frame");
    return frame;
}

void start_conversion() {
    video.rgb = new_frame(AV_PIX_FMT_BGR0);
    if (video.format == VideoFormat::MKV) {
        video.frame = video.rgb;
        return;
    }
    video.frame = new_frame(AV_PIX_FMT_YUV420P);
    video.to_yuv = made(
        sws_getContext(video.size.width, video.size.height, AV_PIX_FMT_BGR0, video.size.width,
                       video.size.height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr),
        "starting the colour conversion");
    // RGB in its full range to BT.709's limited range, as tag_colours says.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    check(sws_setColorspaceDetails(video.to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16),
          "starting the colour conversion");
}

// Row y of the surface in the frame's RGB: each index looked up and repeated `scale` times, the
// last pixel once more where the width was made even.
void put_rgb_row(const uint8_t* indices, uint32_t* out) {
    const int scale = video.scale;
    for (int x = 0; x < video.width; ++x) {
        const uint32_t pixel = video.colours[indices[x]];
        for (int k = 0; k < scale; ++k) *out++ = pixel;
    }
    if (video.size.width > video.width * scale) *out = out[-1];
}

void fill_rgb(const uint8_t* indices) {
    AVFrame* rgb = video.rgb;
    check(av_frame_make_writable(rgb), "making a frame");
    const auto line = static_cast<size_t>(rgb->linesize[0]);
    const size_t row_bytes = static_cast<size_t>(video.size.width) * 4;
    uint8_t* out = rgb->data[0];
    for (int y = 0; y < video.height; ++y) {
        put_rgb_row(indices + static_cast<size_t>(y) * static_cast<size_t>(video.width),
                    reinterpret_cast<uint32_t*>(out));
        for (int k = 1; k < video.scale; ++k) std::memcpy(out + k * line, out, row_bytes);
        out += video.scale * line;
    }
    if (video.size.height > video.height * video.scale) std::memcpy(out, out - line, row_bytes);
}

void convert_frame() {
    if (video.to_yuv == nullptr) return;
    check(av_frame_make_writable(video.frame), "making a frame");
    sws_scale(video.to_yuv, video.rgb->data, video.rgb->linesize, 0, video.size.height,
              video.frame->data, video.frame->linesize);
}

// Every packet the encoder has ready goes to the muxer, each lasting one frame.
void write_packets() {
    for (;;) {
        const int result = avcodec_receive_packet(video.encoder, video.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        check(result, "encoding a frame");
        video.packet->duration = 1;
        av_packet_rescale_ts(video.packet, video.encoder->time_base, video.stream->time_base);
        video.packet->stream_index = video.stream->index;
        check(av_interleaved_write_frame(video.muxer, video.packet), "writing a frame");
    }
}

void start_muxer(const std::string& name, const char* container) {
    check(avformat_alloc_output_context2(&video.muxer, nullptr, container, name.c_str()),
          "starting the file");
    video.muxer->pb = new_io(true, nullptr);
    video.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The buffer goes out when it is full, not after every frame.
    video.muxer->flush_packets = 0;
    video.muxer->io_open = open_reader;
    video.muxer->io_close2 = close_reader;
}

void write_header(uint32_t fps) {
    video.stream = made(avformat_new_stream(video.muxer, nullptr), "starting the file");
    check(avcodec_parameters_from_context(video.stream->codecpar, video.encoder),
          "starting the file");
    video.stream->time_base = video.encoder->time_base;
    video.stream->avg_frame_rate = AVRational{static_cast<int>(fps), 1};
    AVDictionary* options = nullptr;
    if (video.format == VideoFormat::MP4) av_dict_set(&options, "movflags", "+faststart", 0);
    const int result = avformat_write_header(video.muxer, &options);
    av_dict_free(&options);
    check(result, "starting the file");
}

void release() {
    if (video.frame != video.rgb) av_frame_free(&video.frame);
    av_frame_free(&video.rgb);
    video.frame = nullptr;
    av_packet_free(&video.packet);
    sws_freeContext(video.to_yuv);
    video.to_yuv = nullptr;
    avcodec_free_context(&video.encoder);
    if (video.muxer != nullptr) {
        free_io(video.muxer->pb);
        video.muxer->pb = nullptr;
        avformat_free_context(video.muxer);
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
           int height, int scale, uint32_t fps) {
    av_log_set_level(AV_LOG_QUIET);
    const Codec codec = codec_of(format);
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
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
    start_conversion();
    video.packet = made(av_packet_alloc(), "starting the encoder");
    write_header(fps);
}

void add_frame() {
    fill_rgb(Machine::painted_surface().pixels);
    convert_frame();
    video.frame->pts = video.next_pts++;
    check(avcodec_send_frame(video.encoder, video.frame), "encoding a frame");
    write_packets();
}

uint64_t finish() {
    check(avcodec_send_frame(video.encoder, nullptr), "encoding a frame");
    write_packets();
    check(av_write_trailer(video.muxer), "ending the file");
    avio_flush(video.muxer->pb);
    check(video.muxer->pb->error, "ending the file");
    release();
    Files::finish_file();
    return video.length;
}

}  // namespace VideoFile
