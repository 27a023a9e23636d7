/*
 * Opens four FFmpeg shared libraries at run time and fills one table with the addresses of the
 * functions wanted from them. load opens the libraries in turn, then looks up each function
 * through the handle of its library, and gives out the table only when every lookup has succeeded.
 * The table and its flag last for the whole process, so later calls return the same pointer
 * without touching the loader. The handles are not closed, which keeps the addresses in the table
 * valid.
 */
#include "render/video_libraries.h"

#include <dlfcn.h>

namespace VideoLibraries {

namespace {

Functions functions;
bool loaded = false;

// A library by the name its version gives it, such as libavcodec.so.59.
void* open_library(const char* base, int major, std::string& why) {
    // The major number comes from the headers compiled in, so the struct layouts this program uses
    // match those of the library it opens.
    const std::string name = std::string(base) + ".so." + std::to_string(major);
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at a later
    // call in the middle of a video.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) why = dlerror();
    return library;
}

// Function is deduced from the table's field, so the cast takes the type the header declares.
// Nothing ties the name to the field: the two must be kept the same by hand.
template <typename Function>
bool find(void* library, const char* name, Function& function, std::string& why) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) why = std::string(name) + " is not in FFmpeg's libraries";
    return function != nullptr;
}

}  // namespace

const Functions* load(std::string& why) {
    if (loaded) return &functions;
    void* avutil = open_library("libavutil", LIBAVUTIL_VERSION_MAJOR, why);
    void* avcodec = avutil ? open_library("libavcodec", LIBAVCODEC_VERSION_MAJOR, why) : nullptr;
    void* avformat =
        avcodec ? open_library("libavformat", LIBAVFORMAT_VERSION_MAJOR, why) : nullptr;
    void* swscale = avformat ? open_library("libswscale", LIBSWSCALE_VERSION_MAJOR, why) : nullptr;
    // A failure leaves every later handle null, so this one test covers all four, and why still
    // holds the first failure's reason.
    if (swscale == nullptr) return nullptr;
    Functions& f = functions;
    // The chain stops at the first function not found, which is the one why names.
    const bool found =
        find(avutil, "av_dict_free", f.av_dict_free, why) &&
        find(avutil, "av_dict_set", f.av_dict_set, why) &&
        find(avutil, "av_frame_alloc", f.av_frame_alloc, why) &&
        find(avutil, "av_frame_free", f.av_frame_free, why) &&
        find(avutil, "av_frame_get_buffer", f.av_frame_get_buffer, why) &&
        find(avutil, "av_frame_make_writable", f.av_frame_make_writable, why) &&
        find(avutil, "av_freep", f.av_freep, why) &&
        find(avutil, "av_log_set_level", f.av_log_set_level, why) &&
        find(avutil, "av_malloc", f.av_malloc, why) &&
        find(avutil, "av_opt_set", f.av_opt_set, why) &&
        find(avutil, "av_strerror", f.av_strerror, why) &&
        find(avcodec, "av_packet_alloc", f.av_packet_alloc, why) &&
        find(avcodec, "av_packet_free", f.av_packet_free, why) &&
        find(avcodec, "av_packet_rescale_ts", f.av_packet_rescale_ts, why) &&
        find(avcodec, "avcodec_alloc_context3", f.avcodec_alloc_context3, why) &&
        find(avcodec, "avcodec_find_encoder_by_name", f.avcodec_find_encoder_by_name, why) &&
        find(avcodec, "avcodec_free_context", f.avcodec_free_context, why) &&
        find(avcodec, "avcodec_open2", f.avcodec_open2, why) &&
        find(avcodec, "avcodec_parameters_from_context", f.avcodec_parameters_from_context, why) &&
        find(avcodec, "avcodec_receive_packet", f.avcodec_receive_packet, why) &&
        find(avcodec, "avcodec_send_frame", f.avcodec_send_frame, why) &&
        find(avformat, "av_interleaved_write_frame", f.av_interleaved_write_frame, why) &&
        find(avformat, "av_write_trailer", f.av_write_trailer, why) &&
        find(avformat, "avformat_alloc_output_context2", f.avformat_alloc_output_context2, why) &&
        find(avformat, "avformat_free_context", f.avformat_free_context, why) &&
        find(avformat, "avformat_new_stream", f.avformat_new_stream, why) &&
        find(avformat, "avformat_write_header", f.avformat_write_header, why) &&
        find(avformat, "avio_alloc_context", f.avio_alloc_context, why) &&
        find(avformat, "avio_context_free", f.avio_context_free, why) &&
        find(avformat, "avio_flush", f.avio_flush, why) &&
        find(swscale, "sws_freeContext", f.sws_freeContext, why) &&
        find(swscale, "sws_getCoefficients", f.sws_getCoefficients, why) &&
        find(swscale, "sws_getContext", f.sws_getContext, why) &&
        find(swscale, "sws_scale", f.sws_scale, why) &&
        find(swscale, "sws_setColorspaceDetails", f.sws_setColorspaceDetails, why);
    if (!found) return nullptr;
    // Set only once the table is complete: after a failure the next call tries everything again.
    loaded = true;
    return &functions;
}

}  // namespace VideoLibraries
