// FFmpeg's libraries, opened when a video file is asked for and not before.
//
// Linked at load time they would come with their own dependencies (every codec the
// distribution built them with, about a hundred shared objects), and every run would
// pay for finding and relocating them, though only a video file uses them. So the
// program is compiled against their headers but calls them through this table, which
// dlopen fills from the libraries of the major versions it was compiled against.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace host {

// Every function of the libraries the video writer calls, with the library it is in.
#define EGATORUS_FFMPEG_FUNCTIONS(X)                                                                                   \
    X(avutil, av_audio_fifo_alloc)                                                                                     \
    X(avutil, av_audio_fifo_free)                                                                                      \
    X(avutil, av_audio_fifo_read)                                                                                      \
    X(avutil, av_audio_fifo_size)                                                                                      \
    X(avutil, av_audio_fifo_write)                                                                                     \
    X(avutil, av_channel_layout_copy)                                                                                  \
    X(avutil, av_channel_layout_default)                                                                               \
    X(avutil, av_dict_free)                                                                                            \
    X(avutil, av_dict_set)                                                                                             \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_get_buffer)                                                                                     \
    X(avutil, av_frame_unref)                                                                                          \
    X(avutil, av_free)                                                                                                 \
    X(avutil, av_freep)                                                                                                \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_malloc)                                                                                               \
    X(avutil, av_opt_set)                                                                                              \
    X(avutil, av_samples_alloc_array_and_samples)                                                                      \
    X(avutil, av_strerror)                                                                                             \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_init)                                                                                            \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_rescale_ts)                                                                                   \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_find_encoder)                                                                                   \
    X(avcodec, avcodec_find_encoder_by_name)                                                                           \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_parameters_from_context)                                                                        \
    X(avcodec, avcodec_receive_packet)                                                                                 \
    X(avcodec, avcodec_send_frame)                                                                                     \
    X(avformat, av_interleaved_write_frame)                                                                            \
    X(avformat, av_write_trailer)                                                                                      \
    X(avformat, avformat_alloc_output_context2)                                                                        \
    X(avformat, avformat_free_context)                                                                                 \
    X(avformat, avformat_new_stream)                                                                                   \
    X(avformat, avformat_write_header)                                                                                 \
    X(avformat, avio_alloc_context)                                                                                    \
    X(avformat, avio_context_free)                                                                                     \
    X(avformat, avio_flush)

struct Ffmpeg {
#define EGATORUS_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    EGATORUS_FFMPEG_FUNCTIONS(EGATORUS_FFMPEG_POINTER)
#undef EGATORUS_FFMPEG_POINTER
};

// The shared objects by their versioned names, in the order they depend on one another.
struct FfmpegSonames {
    std::string avutil, swresample, avcodec, avformat;
};
// The names of the major versions the program was compiled against.
FfmpegSonames compiledFfmpegSonames();

// Opens the libraries named and fills a table; false, with one line in *error naming
// what is missing, when a library or one of its functions cannot be found. A library
// once opened stays open.
bool loadFfmpeg(const FfmpegSonames& names, Ffmpeg* table, std::string* error);

// The table of the compiled-against libraries, loaded on the first call (from any
// thread) and kept; null, with *error, when they cannot be loaded.
const Ffmpeg* ffmpeg(std::string* error);

} // namespace host
