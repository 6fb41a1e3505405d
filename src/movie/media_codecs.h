// The system's codec libraries for windowed movies, loaded on the first movie rather than linked:
// they and what they load come to more than a hundred shared libraries, and loading them would
// cost every start of the engine more time than all the rest of its start-up together. The
// routines are looked up once; a system without the libraries plays no windowed movie and says
// why once.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

namespace zv {

// Every routine of the libraries the player calls.
#define ZV_MEDIA_CODEC_ROUTINES(X) \
  X(av_channel_layout_default)     \
  X(av_find_best_stream)           \
  X(av_frame_alloc)                \
  X(av_frame_free)                 \
  X(av_frame_move_ref)             \
  X(av_frame_unref)                \
  X(av_free)                       \
  X(av_freep)                      \
  X(av_guess_frame_rate)           \
  X(av_log_set_level)              \
  X(av_malloc)                     \
  X(av_packet_alloc)               \
  X(av_packet_free)                \
  X(av_packet_move_ref)            \
  X(av_packet_unref)               \
  X(av_read_frame)                 \
  X(av_rescale)                    \
  X(av_rescale_q)                  \
  X(av_strdup)                     \
  X(avcodec_alloc_context3)        \
  X(avcodec_find_decoder)          \
  X(avcodec_free_context)          \
  X(avcodec_open2)                 \
  X(avcodec_parameters_to_context) \
  X(avcodec_receive_frame)         \
  X(avcodec_send_packet)           \
  X(avformat_alloc_context)        \
  X(avformat_close_input)          \
  X(avformat_find_stream_info)     \
  X(avformat_open_input)           \
  X(avio_alloc_context)            \
  X(avio_context_free)             \
  X(swr_alloc_set_opts2)           \
  X(swr_convert)                   \
  X(swr_free)                      \
  X(swr_get_out_samples)           \
  X(swr_init)                      \
  X(sws_freeContext)               \
  X(sws_getCachedContext)          \
  X(sws_scale)

struct MediaCodecs {
#define ZV_MEDIA_CODEC_POINTER(name) decltype(&::name) name = nullptr;
  ZV_MEDIA_CODEC_ROUTINES(ZV_MEDIA_CODEC_POINTER)
#undef ZV_MEDIA_CODEC_POINTER
};

// Loads the libraries on the first call (thread-safe); nullptr when they are not there.
const MediaCodecs* media_codecs();

// The loaded routines; only after media_codecs() answered.
inline const MediaCodecs& av() {
  return *media_codecs();
}

}  // namespace zv
