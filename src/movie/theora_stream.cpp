#include "movie/theora_stream.h"

#include <cstring>

#include "movie/theora_calls.h"

namespace zv {
namespace {

// Bytes handed to the page synchroniser per read: a few pages of a typical movie.
constexpr int64_t kReadChunk = 16384;
// Pictures wider or taller than the engine's pixel buffers can hold are refused up front.
constexpr uint32_t kMaxPictureSide = 8192;

// Feeds the next chunk of the movie; false at the end of the data.
bool feed(ogg_sync_state& sync, const uint8_t* data, size_t size, size_t& pos) {
  if (pos >= size) return false;
  char* buf = ogg_sync_buffer(&sync, kReadChunk);
  if (!buf) return false;
  int64_t n = read_movie_bytes(data, size, reinterpret_cast<uint8_t*>(buf),
                               static_cast<int64_t>(pos), kReadChunk);
  if (n <= 0) return false;
  ogg_sync_wrote(&sync, static_cast<long>(n));
  pos += static_cast<size_t>(n);
  return true;
}

bool next_page(ogg_sync_state& sync, const uint8_t* data, size_t size, size_t& pos,
               ogg_page& page) {
  for (;;) {
    int r = ogg_sync_pageout(&sync, &page);
    if (r == 1) return true;
    if (r < 0) continue;  // bytes skipped to the next capture pattern
    if (!feed(sync, data, size, pos)) return false;
  }
}

bool is_vorbis_id(const ogg_packet& op) {
  return op.bytes >= 16 && std::memcmp(op.packet, "\x01vorbis", 7) == 0;
}

uint32_t read_le32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Looks at the first packet of a stream's first page: the first Theora stream is kept as the
// movie, the first Vorbis stream is remembered for its rate.
void consider_stream(TheoraStream& s, ogg_page& page) {
  ogg_stream_state st;
  if (ogg_stream_init(&st, ogg_page_serialno(&page)) != 0) return;
  ogg_packet op;
  if (ogg_stream_pagein(&st, &page) == 0 && ogg_stream_packetout(&st, &op) == 1) {
    if (!s.video_open && th_decode_headerin(&s.info, &s.comment, &s.setup, &op) > 0) {
      s.video = st;
      s.video_open = true;
      return;
    }
    if (s.vorbis_serial < 0 && is_vorbis_id(op)) {
      s.vorbis_serial = ogg_page_serialno(&page);
      s.vorbis_rate = read_le32(op.packet + 12);
    }
  }
  ogg_stream_clear(&st);
}

// Reads pages until the three Theora headers are in. The data packets behind them stay queued.
bool read_headers(TheoraStream& s) {
  ogg_page page;
  int headers = 0;
  bool bos_phase = true;
  for (;;) {
    if (s.video_open) {
      if (headers == 0) headers = 1;  // the first header went in with the stream's first page
      ogg_packet op;
      int r;
      while (headers < 3 && (r = ogg_stream_packetout(&s.video, &op)) != 0) {
        if (r < 0 || th_decode_headerin(&s.info, &s.comment, &s.setup, &op) <= 0) return false;
        ++headers;
      }
      if (headers == 3) return true;
    }
    if (!next_page(s.sync, s.data, s.size, s.read_pos, page)) return false;
    if (ogg_page_bos(&page)) {
      if (bos_phase) consider_stream(s, page);
      continue;
    }
    bos_phase = false;
    if (!s.video_open) return false;  // every stream has begun and none is Theora
    if (ogg_page_serialno(&page) == s.video.serialno) ogg_stream_pagein(&s.video, &page);
  }
}

// The last granule positions of the movie's streams, from a scan of every page.
void scan_granules(TheoraStream& s, int64_t& video_granule) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  size_t pos = 0;
  ogg_page page;
  video_granule = -1;
  while (next_page(sync, s.data, s.size, pos, page)) {
    int64_t gp = ogg_page_granulepos(&page);
    if (gp < 0) continue;
    int serial = ogg_page_serialno(&page);
    if (serial == s.video.serialno) video_granule = gp;
    if (serial == s.vorbis_serial) s.vorbis_samples = gp;
  }
  ogg_sync_clear(&sync);
}

// The picture must lie in the coded frame, and neither may be larger than a layer can be (the
// frame exceeds the picture only by its 8-bit offsets and the rounding to 16).
bool picture_fits(const th_info& i) {
  return i.pic_width > 0 && i.pic_height > 0 && i.pic_width <= kMaxPictureSide &&
         i.pic_height <= kMaxPictureSide && i.frame_width <= kMaxPictureSide + 272 &&
         i.frame_height <= kMaxPictureSide + 272 && i.pic_x + i.pic_width <= i.frame_width &&
         i.pic_y + i.pic_height <= i.frame_height;
}

void release(TheoraStream& s) {
  if (!theora_library_loaded()) {  // nothing was opened: only the page reader holds memory
    ogg_sync_clear(&s.sync);
    s = TheoraStream{};
    return;
  }
  if (s.decoder) th_decode_free(s.decoder);
  if (s.setup) th_setup_free(s.setup);
  th_comment_clear(&s.comment);
  th_info_clear(&s.info);
  if (s.video_open) ogg_stream_clear(&s.video);
  ogg_sync_clear(&s.sync);
  s = TheoraStream{};
}

bool next_packet(TheoraStream& s, ogg_packet& op) {
  ogg_page page;
  for (;;) {
    int r = ogg_stream_packetout(&s.video, &op);
    if (r == 1) return true;
    if (r < 0) continue;  // a gap: the packets after it still decode
    if (!next_page(s.sync, s.data, s.size, s.read_pos, page)) return false;
    if (ogg_page_serialno(&page) == s.video.serialno) ogg_stream_pagein(&s.video, &page);
  }
}

void crop(const TheoraStream& s, th_ycbcr_buffer buf, YCbCrView& out) {
  const th_info& i = s.info;
  const bool x_sub = i.pixel_fmt != TH_PF_444;
  const bool y_sub = i.pixel_fmt == TH_PF_420;
  out.layout = i.pixel_fmt == TH_PF_444   ? ChromaLayout::k444
               : i.pixel_fmt == TH_PF_422 ? ChromaLayout::k422
                                          : ChromaLayout::k420;
  out.width = static_cast<int32_t>(i.pic_width);
  out.height = static_cast<int32_t>(i.pic_height);
  for (int p = 0; p < 3; ++p) {
    const uint32_t x = p && x_sub ? i.pic_x >> 1 : i.pic_x;
    const uint32_t y = p && y_sub ? i.pic_y >> 1 : i.pic_y;
    out.stride[p] = buf[p].stride;
    out.plane[p] = buf[p].data + static_cast<ptrdiff_t>(y) * buf[p].stride + x;
  }
  out.chroma_phase = x_sub ? (i.pic_x & 1) : 0;
  out.chroma_row_phase = y_sub ? (i.pic_y & 1) : 0;
}

}  // namespace

int64_t read_movie_bytes(const uint8_t* data, size_t size, uint8_t* dest, int64_t position,
                         int64_t count) {
  if (!data || !dest || position < 0 || count <= 0) return 0;
  const uint64_t pos = static_cast<uint64_t>(position);
  if (pos >= size) return 0;
  const uint64_t left = size - pos;
  const uint64_t n = static_cast<uint64_t>(count) < left ? static_cast<uint64_t>(count) : left;
  std::memcpy(dest, data + pos, n);
  return static_cast<int64_t>(n);
}

TheoraOpen open_theora_stream(TheoraStream& s, const uint8_t* data, size_t size) {
  s = TheoraStream{};
  if (!load_theora_library()) return TheoraOpen::kNotTheora;
  s.data = data;
  s.size = size;
  ogg_sync_init(&s.sync);
  th_info_init(&s.info);
  th_comment_init(&s.comment);
  if (!read_headers(s) || !picture_fits(s.info)) {
    release(s);
    return TheoraOpen::kNotTheora;
  }
  s.decoder = th_decode_alloc(&s.info, s.setup);
  if (!s.decoder) {
    const uint32_t w = s.info.pic_width, h = s.info.pic_height;
    release(s);
    s.failed_width = w, s.failed_height = h;
    return TheoraOpen::kOutOfMemory;
  }
  int64_t gp = -1;
  scan_granules(s, gp);
  if (gp >= 0) {
    int64_t last = th_granule_frame(s.decoder, gp);
    s.total_frames = last >= 0 && last < INT32_MAX ? last + 1 : 0;
  }
  return TheoraOpen::kOk;
}

void close_theora_stream(TheoraStream& s) {
  release(s);
}

int decode_theora_frame(TheoraStream& s, int64_t n, YCbCrView& out) {
  if (!s.decoder || n < 0 || n >= s.total_frames || n == s.shown_frame) return 0;
  if (n < s.next_frame - 1) {
    // Behind the decoder: start again from the first frame.
    const uint8_t* data = s.data;
    size_t size = s.size;
    release(s);
    if (open_theora_stream(s, data, size) != TheoraOpen::kOk) return 0;
  }
  ogg_packet op;
  while (s.next_frame <= n) {
    if (s.ended || !next_packet(s, op)) {
      s.ended = true;
      return 0;
    }
    ogg_int64_t gp = -1;
    // A damaged packet leaves the previous picture in place; it still takes its frame's slot.
    th_decode_packetin(s.decoder, &op, &gp);
    int64_t frame = gp >= 0 ? th_granule_frame(s.decoder, gp) : -1;
    s.next_frame = frame >= 0 ? frame + 1 : s.next_frame + 1;
  }
  th_ycbcr_buffer buf;
  if (th_decode_ycbcr_out(s.decoder, buf) != 0) return 0;
  crop(s, buf, out);
  s.shown_frame = n;
  return 1;
}

void theora_frame_rate(const TheoraStream& s, uint32_t& numerator, uint32_t& denominator) {
  numerator = s.info.fps_numerator;
  denominator = s.info.fps_denominator;
  if (numerator == 0 || denominator == 0) numerator = 30, denominator = 1;
}

}  // namespace zv
