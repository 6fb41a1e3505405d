/*
 * Plays a movie file through the dynamically loaded codec routines. A custom read-only IO context
 * reads the file with the platform's file calls, refuses any nested open and limits probing to a
 * fixed list of containers. media_player_advance fills next through fetch_next, which drains the
 * video packet queue, then reads more packets, then flushes the decoder, and it moves next into
 * cur once its time has come, counting each move in serial. Sound packets are decoded as soon as
 * they are read into a PCM backlog that feed_sound tops up and writes into the stream voice.
 * media_player_picture converts cur to BGRA only when serial or the requested size changed.
 */
#include "movie/media_player.h"

#include "movie/media_codecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "sound/stream_voice.h"

namespace zv {

namespace {

// The containers a movie may come in. Anything else (playlists, image sequences, formats that
// name other files) is refused before a demuxer sees it.
constexpr const char* kContainers = "mpeg,mpegts,mpegvideo,m4v,mov,matroska,avi,ogg,h264,hevc";
constexpr int kIoBuffer = 32768;
// feed_sound stops reading ahead at half this count; read_packet drops a video packet that arrives
// while the queue is full.
constexpr size_t kMaxQueuedPackets = 1024;          // video packets read ahead for the sound
constexpr int64_t kSoundLeadMs = 300;               // sound kept written ahead of the clock
constexpr uint32_t kVoiceMs = 1000;                 // the stream voice's buffer
constexpr int64_t kMaxPendingMs = 10000;            // decoded sound waiting for room in the voice
constexpr int64_t kMaxPictureArea = 4096LL * 4096;  // a 4K screen fits

}  // namespace

struct MediaPlayer {
  platform::ReadFile file;
  // The byte offset that read_cb reads from and seek_cb moves.
  uint64_t pos = 0;
  AVFormatContext* fmt = nullptr;
  AVIOContext* io = nullptr;
  AVPacket* pkt = nullptr;
  // Video.
  int vstream = -1;
  AVCodecContext* vdec = nullptr;
  // Replaced by the stream's time base in open_video.
  AVRational vtb{1, 1000};
  std::deque<AVPacket*> vqueue;
  // cur is the picture being shown, next the one decoded ahead and waiting for its time; both are
  // allocated once and reused.
  AVFrame* cur = nullptr;
  AVFrame* next = nullptr;
  bool have_cur = false, have_next = false;
  // Times are in milliseconds from origin, the first timestamp seen; frame_ms stays 33 when the
  // frame rate is unknown.
  int64_t cur_ms = 0, next_ms = 0, origin = AV_NOPTS_VALUE, frame_ms = 33;
  // Counts pictures moved into cur; pic_serial records which one pic was converted from.
  uint64_t serial = 0;
  bool demux_eof = false, vflushed = false, veof = false;
  // The converted picture.
  SwsContext* sws = nullptr;
  PixelBuffer pic;
  uint64_t pic_serial = 0;
  // Sound.
  int astream = -1;
  AVCodecContext* adec = nullptr;
  AVFrame* aframe = nullptr;
  SwrContext* swr = nullptr;
  int rate = 0;
  sound::StreamVoice voice;
  bool voice_started = false;
  // Converted stereo 16-bit sound (4 bytes per frame); the first pcm_read bytes have already been
  // written to the voice.
  std::vector<uint8_t> pcm;
  size_t pcm_read = 0;
  std::vector<uint8_t> scratch;
};

namespace {

// Gives at most `size` bytes from pos and AVERROR_EOF once pos reaches the end; e.g. with 100
// bytes left and size 32768 it returns 100.
int read_cb(void* opaque, uint8_t* buf, int size) {
  MediaPlayer& p = *static_cast<MediaPlayer*>(opaque);
  if (size <= 0) return 0;
  if (p.pos >= p.file.size) return AVERROR_EOF;
  const size_t n =
      static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), p.file.size - p.pos));
  if (!platform::read_file_at(p.file, p.pos, buf, n)) return AVERROR(EIO);
  p.pos += n;
  return static_cast<int>(n);
}

// AVSEEK_SIZE reports the size without moving; a target below 0, beyond the end or overflowing the
// addition is refused with EINVAL and pos is left as it was.
int64_t seek_cb(void* opaque, int64_t offset, int whence) {
  MediaPlayer& p = *static_cast<MediaPlayer*>(opaque);
  const int64_t size = static_cast<int64_t>(p.file.size);
  // The AVSEEK_FORCE bit is masked off, so a forced seek is handled like any other.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size;
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(p.pos);
  } else if (whence == SEEK_END) {
    base = size;
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  int64_t to;
  if (__builtin_add_overflow(base, offset, &to) || to < 0 || to > size) return AVERROR(EINVAL);
  p.pos = static_cast<uint64_t>(to);
  return to;
}

// A file may not lead the demuxers to open anything else.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

void quiet_libraries() {
  static std::once_flag once;
  // The log level is process-wide, so it is set once however many players open.
  std::call_once(once, [] { av().av_log_set_level(AV_LOG_QUIET); });
}

AVCodecContext* open_decoder(const AVStream* st) {
  const AVCodec* codec = av().avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = av().avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  c->thread_count = 1;  // the same pictures in the same order on every run
  if (av().avcodec_parameters_to_context(c, st->codecpar) < 0 ||
      av().avcodec_open2(c, codec, nullptr) < 0)
    av().avcodec_free_context(&c);
  return c;
}

bool open_container(MediaPlayer& p) {
  p.fmt = av().avformat_alloc_context();
  // The buffer comes from av_malloc because the IO context owns it and may replace it;
  // media_player_close frees p.io->buffer, not this pointer.
  uint8_t* buffer = static_cast<uint8_t*>(av().av_malloc(kIoBuffer));
  if (!p.fmt || !buffer) {
    av().av_free(buffer);
    return false;
  }
  // Write flag 0 makes the context read-only; &p is the opaque pointer that read_cb and seek_cb
  // cast back.
  p.io = av().avio_alloc_context(buffer, kIoBuffer, 0, &p, read_cb, nullptr, seek_cb);
  if (!p.io) {
    av().av_free(buffer);
    return false;
  }
  p.fmt->pb = p.io;
  // With the custom-IO flag, avformat_close_input leaves p.io alone, and media_player_close frees
  // it separately.
  p.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  p.fmt->io_open = refuse_open;
  // The whitelist must be heap memory from the library, because the format context frees it.
  p.fmt->format_whitelist = av().av_strdup(kContainers);
  // On failure p.fmt is left null, so media_player_close skips it but still frees p.io.
  if (av().avformat_open_input(&p.fmt, "", nullptr, nullptr) < 0) return false;  // frees fmt
  return av().avformat_find_stream_info(p.fmt, nullptr) >= 0;
}

bool open_video(MediaPlayer& p) {
  p.vstream = av().av_find_best_stream(p.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (p.vstream < 0) return false;
  const AVStream* st = p.fmt->streams[p.vstream];
  p.vdec = open_decoder(st);
  if (!p.vdec) return false;
  p.vtb = st->time_base;
  const AVRational fps = av().av_guess_frame_rate(p.fmt, const_cast<AVStream*>(st), nullptr);
  if (fps.num > 0 && fps.den > 0)
    p.frame_ms = std::clamp<int64_t>(av().av_rescale(1000, fps.den, fps.num), 1, 1000);
  return true;
}

void open_sound(MediaPlayer& p) {
  // The audio stream is chosen in relation to the video stream already picked.
  p.astream = av().av_find_best_stream(p.fmt, AVMEDIA_TYPE_AUDIO, -1, p.vstream, nullptr, 0);
  if (p.astream < 0) return;
  p.adec = open_decoder(p.fmt->streams[p.astream]);
  p.aframe = av().av_frame_alloc();
  // A sample rate outside 1000..192000 Hz or no channels means the movie plays silent.
  const bool ok = p.adec && p.aframe && p.adec->sample_rate >= 1000 &&
                  p.adec->sample_rate <= 192000 && p.adec->ch_layout.nb_channels > 0;
  if (ok) {
    AVChannelLayout in = p.adec->ch_layout;
    // An unspecified channel order gets the default layout for that channel count, so the
    // resampler can map the channels.
    if (in.order == AV_CHANNEL_ORDER_UNSPEC) av().av_channel_layout_default(&in, in.nb_channels);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    p.rate = p.adec->sample_rate;
    // Output is stereo signed 16-bit at the input rate, which is why every byte count in this file
    // uses 4 bytes per frame.
    if (av().swr_alloc_set_opts2(&p.swr, &stereo, AV_SAMPLE_FMT_S16, p.rate, &in,
                                 p.adec->sample_fmt, p.rate, 0, nullptr) >= 0 &&
        av().swr_init(p.swr) >= 0 &&
        sound::stream_voice_open(p.voice, sound::VoiceFormat{2, p.rate, 16}, kVoiceMs))
      return;
  }
  // Any failure undoes the partial setup, and astream -1 makes read_packet ignore sound packets.
  av().swr_free(&p.swr);
  av().avcodec_free_context(&p.adec);
  av().av_frame_free(&p.aframe);
  p.astream = -1;
}

int64_t pending_pcm(const MediaPlayer& p) {
  return static_cast<int64_t>(p.pcm.size() - p.pcm_read);
}

int64_t ms_to_bytes(const MediaPlayer& p, int64_t ms) {
  // For example, 300 ms at 48000 Hz gives 300 × 48000 / 1000 × 4 = 57600 bytes.
  return ms * p.rate / 1000 * 4;
}

void convert_sound(MediaPlayer& p, const AVFrame* f) {
  if (f->nb_samples <= 0 || f->format != p.adec->sample_fmt ||
      f->ch_layout.nb_channels != p.adec->ch_layout.nb_channels || f->sample_rate != p.rate)
    return;  // a change of format in mid-stream: not worth a new converter
  // An upper bound on the output for this input, including samples buffered in the converter;
  // scratch is sized to it.
  const int room = av().swr_get_out_samples(p.swr, f->nb_samples);
  if (room <= 0) return;
  p.scratch.resize(static_cast<size_t>(room) * 4);
  uint8_t* out = p.scratch.data();
  const int got = av().swr_convert(p.swr, &out, room, const_cast<const uint8_t**>(f->extended_data),
                                   f->nb_samples);
  // Once more than 10 s of sound is waiting, newly converted sound is discarded instead of growing
  // pcm.
  if (got <= 0 || pending_pcm(p) > ms_to_bytes(p, kMaxPendingMs)) return;
  // The consumed front is erased only after more than half of pcm has been consumed, which keeps
  // the erasing cheap; e.g. with size 1000 and pcm_read 600, 600 bytes go and 400 remain.
  if (p.pcm_read > p.pcm.size() / 2) {
    p.pcm.erase(p.pcm.begin(), p.pcm.begin() + static_cast<ptrdiff_t>(p.pcm_read));
    p.pcm_read = 0;
  }
  p.pcm.insert(p.pcm.end(), out, out + static_cast<size_t>(got) * 4);
}

void decode_sound(MediaPlayer& p, const AVPacket* pkt) {
  if (av().avcodec_send_packet(p.adec, pkt) < 0) return;  // damaged data: the packet is skipped
  while (av().avcodec_receive_frame(p.adec, p.aframe) == 0) {
    convert_sound(p, p.aframe);
    av().av_frame_unref(p.aframe);
  }
}

// Reads one packet: video is queued for its decoder, sound decoded at once. A read error counts
// as the end of the file (a cut-short file plays what it holds).
void read_packet(MediaPlayer& p) {
  // A null packet flushes the sound decoder, so its last buffered frames are still converted.
  if (av().av_read_frame(p.fmt, p.pkt) < 0) {
    p.demux_eof = true;
    if (p.adec) decode_sound(p, nullptr);
    return;
  }
  // Video packets move into a packet of their own so p.pkt can be reused; if the queue is full or
  // allocation fails, the unref below drops the packet.
  if (p.pkt->stream_index == p.vstream && p.vqueue.size() < kMaxQueuedPackets) {
    if (AVPacket* k = av().av_packet_alloc()) {
      av().av_packet_move_ref(k, p.pkt);
      p.vqueue.push_back(k);
    }
  } else if (p.pkt->stream_index == p.astream && p.adec) {
    decode_sound(p, p.pkt);
  }
  // Runs on every path, so p.pkt is empty before the next read.
  av().av_packet_unref(p.pkt);
}

// Timestamps are rescaled to ms and shifted so the first one becomes 0; a picture without a
// timestamp follows the previous one by frame_ms, and the very first gets 0 because last starts at
// -frame_ms.
int64_t frame_time(MediaPlayer& p, const AVFrame* f) {
  const int64_t ts = f->best_effort_timestamp;
  const int64_t last = p.have_cur ? p.cur_ms : -p.frame_ms;
  if (ts == AV_NOPTS_VALUE) return last + p.frame_ms;
  int64_t ms = av().av_rescale_q(ts, p.vtb, AVRational{1, 1000});
  if (p.origin == AV_NOPTS_VALUE) p.origin = ms;
  ms = ms - p.origin;
  return ms < last ? last : ms;  // never back in time
}

// The next decoded picture into p.next, or the end of the video.
void fetch_next(MediaPlayer& p) {
  for (;;) {
    const int r = av().avcodec_receive_frame(p.vdec, p.next);
    if (r == 0) {
      // Pictures without a size or pixel format are dropped and decoding continues.
      if (p.next->width <= 0 || p.next->height <= 0 || p.next->format < 0) {
        av().av_frame_unref(p.next);
        continue;
      }
      p.next_ms = frame_time(p, p.next);
      p.have_next = true;
      return;
    }
    if (r != AVERROR(EAGAIN)) break;  // the end, or a decoder that cannot go on
    // The decoder is fed in a fixed order: queued packets first, then freshly read ones, then a
    // single flush once the file has ended; after the flush, EAGAIN ends the loop.
    if (!p.vqueue.empty()) {
      AVPacket* k = p.vqueue.front();
      p.vqueue.pop_front();
      av().avcodec_send_packet(p.vdec, k);  // damaged data: the packet is skipped
      av().av_packet_free(&k);
    } else if (!p.demux_eof) {
      read_packet(p);
    } else if (!p.vflushed) {
      av().avcodec_send_packet(p.vdec, nullptr);
      p.vflushed = true;
    } else {
      break;
    }
  }
  // Reached only without a picture, so media_player_advance stops calling fetch_next.
  p.veof = true;
}

void feed_sound(MediaPlayer& p) {
  // Without an open voice (no sound, or stopped), nothing is read ahead here and fetch_next does
  // all the reading.
  if (!sound::stream_voice_active(p.voice)) return;
  sound::stream_voice_update(p.voice);
  const int64_t lead = ms_to_bytes(p, kSoundLeadMs);
  // Reads until the backlog plus the sound queued in the voice reaches the 300 ms lead, but stops
  // at half the video queue cap so video packets met on the way still fit.
  while (!p.demux_eof && p.vqueue.size() < kMaxQueuedPackets / 2 &&
         pending_pcm(p) + static_cast<int64_t>(sound::stream_voice_queued(p.voice)) < lead)
    read_packet(p);
  const int64_t pending = pending_pcm(p);
  if (pending > 0) {
    const uint32_t n = sound::stream_voice_write(
        p.voice, p.pcm.data() + p.pcm_read,
        static_cast<uint32_t>(std::min<int64_t>(pending, UINT32_MAX / 2)));
    p.pcm_read += n;
  }
  // Playback starts once, after the first write attempt.
  if (!p.voice_started) {
    sound::voice_play(p.voice.voice);
    p.voice_started = true;
  }
}

}  // namespace

MediaPlayer* media_player_open(const std::string& utf8_path, bool sound) {
  // Without the libraries, nothing is allocated.
  if (!media_codecs()) return nullptr;
  quiet_libraries();
  MediaPlayer* p = new MediaPlayer;
  // Each step runs only when the one before it succeeded; the assignments inside the chain store
  // the allocations as they go.
  bool ok = platform::open_read_file(utf8_path, p->file) && (p->pkt = av().av_packet_alloc()) &&
            (p->cur = av().av_frame_alloc()) && (p->next = av().av_frame_alloc()) &&
            open_container(*p) && open_video(*p);
  // A sound failure is not fatal: the movie then plays silent.
  if (ok && sound) open_sound(*p);
  // media_player_close deletes the player and sets p to nullptr, so a failed open returns nullptr.
  if (!ok) media_player_close(p);
  return p;
}

void media_player_close(MediaPlayer*& p) {
  if (!p) return;
  sound::stream_voice_close(p->voice);
  for (AVPacket* k : p->vqueue) av().av_packet_free(&k);
  av().sws_freeContext(p->sws);
  free_pixels(p->pic);
  av().swr_free(&p->swr);
  av().avcodec_free_context(&p->adec);
  av().avcodec_free_context(&p->vdec);
  av().av_frame_free(&p->aframe);
  av().av_frame_free(&p->cur);
  av().av_frame_free(&p->next);
  av().av_packet_free(&p->pkt);
  if (p->fmt) av().avformat_close_input(&p->fmt);
  if (p->io) {
    // Freed through io because the library may have replaced the buffer allocated in
    // open_container.
    av().av_freep(&p->io->buffer);
    av().avio_context_free(&p->io);
  }
  platform::close_read_file(p->file);
  delete p;
  p = nullptr;
}

bool media_player_advance(MediaPlayer& p, int64_t ms) {
  bool changed = false;
  for (;;) {
    // Every picture that is already due is moved into cur in turn, so only the latest due one
    // remains; e.g. at ms 100 with pictures at 0, 33, 66, 99 and 132, cur ends at 99 and 132 waits
    // in next. The first picture is taken whatever its time.
    if (!p.have_next && !p.veof) fetch_next(p);
    if (!p.have_next || (p.have_cur && p.next_ms > ms)) break;
    av().av_frame_unref(p.cur);
    av().av_frame_move_ref(p.cur, p.next);
    p.cur_ms = p.next_ms;
    p.have_cur = true;
    p.have_next = false;
    ++p.serial;
    changed = true;
  }
  // Sound is fed on every call, even when the picture did not change.
  feed_sound(p);
  return changed;
}

bool media_player_finished(const MediaPlayer& p, int64_t ms) {
  // The last picture counts as shown for one frame length; e.g. cur_ms 990 with frame_ms 33 is
  // finished from 1023.
  return p.veof && !p.have_next && (!p.have_cur || ms >= p.cur_ms + p.frame_ms);
}

const PixelBuffer* media_player_picture(MediaPlayer& p, int w, int h) {
  // The area cap allows up to 4096 × 4096.
  if (!p.have_cur || w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxPictureArea)
    return nullptr;
  if (p.pic.pixels && p.pic.width == w && p.pic.height == h && p.pic_serial == p.serial)
    return &p.pic;
  // The buffer is reallocated only when the size changes; a new serial alone reuses it.
  if (!p.pic.pixels || p.pic.width != w || p.pic.height != h) {
    free_pixels(p.pic);
    if (!alloc_pixels(p.pic, w, h)) return nullptr;
  }
  const AVFrame* f = p.cur;
  // sws_getCachedContext returns p.sws unchanged when the parameters match, and otherwise frees it
  // and builds a new one.
  p.sws =
      av().sws_getCachedContext(p.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!p.sws) return nullptr;
  uint8_t* dst[4] = {p.pic.pixels, nullptr, nullptr, nullptr};
  int stride[4] = {w * 4, 0, 0, 0};
  if (av().sws_scale(p.sws, f->data, f->linesize, 0, f->height, dst, stride) <= 0) return nullptr;
  // Set only after a successful conversion, so a failed one is retried on the next call.
  p.pic_serial = p.serial;
  return &p.pic;
}

void media_player_set_volume(MediaPlayer& p, int hundredths) {
  if (sound::stream_voice_active(p.voice)) sound::voice_set_volume(p.voice.voice, hundredths);
}

void media_player_stop_sound(MediaPlayer& p) {
  // Afterwards media_player_has_sound is false and feed_sound does nothing.
  sound::stream_voice_close(p.voice);
}

bool media_player_has_sound(const MediaPlayer& p) {
  return sound::stream_voice_active(p.voice);
}

}  // namespace zv
